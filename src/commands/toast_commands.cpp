#include "commands/toast_commands.h"

#include "commands/caller_rule.h"
#include "commands/command_table.h"
#include "commands/records.h"
#include "toast/notification_window.h"

namespace velunor::commands {

void desktop_call_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto report = read_call_report(ArgumentReader(call.name, call.args), "call");
  if (!report) return reply(make_error(report.error()));
  if (is_main_page(call.caller.view_label)) toast::report_call(app, *report);
  reply(null_answer());
}

void desktop_notify_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto notice = read_notice(ArgumentReader(call.name, call.args), "notice");
  if (!notice) return reply(make_error(notice.error()));
  if (is_main_page(call.caller.view_label)) toast::report_notice(app, *notice);
  reply(null_answer());
}

void desktop_reply_result_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  const ArgumentReader args(call.name, call.args);
  auto id = args.string("id");
  if (!id) return reply(make_error(id.error()));
  auto ok = args.boolean("ok");
  if (!ok) return reply(make_error(ok.error()));
  if (is_main_page(call.caller.view_label)) toast::report_reply_result(app, *id, *ok);
  reply(null_answer());
}

void toast_ready_command(app::AppHandle app, const CommandCall&, CommandReply reply) {
  toast::toast_ready(app);
  reply(null_answer());
}

void toast_resize_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto height = ArgumentReader(call.name, call.args).number("height");
  if (!height) return reply(make_error(height.error()));
  toast::place_notification_window(app, *height);
  reply(null_answer());
}

void toast_action_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto action = read_toast_action(ArgumentReader(call.name, call.args), "input");
  if (!action) return reply(make_error(action.error()));
  toast::run_toast_action(app, *action);
  reply(null_answer());
}

}  // namespace velunor::commands
