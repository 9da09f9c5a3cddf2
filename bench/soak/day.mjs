// The clock and the lanes of a compressed working day. Each lane runs its
// steps one after the other, each no earlier than its planned time; a lane
// that cannot keep up runs late and the day stretches. The day can be paused
// between steps (for a quiet measurement): pausing waits until every lane has
// finished the step it is in, and time spent paused does not count as day
// time, so the plan shifts with it.

import { sleep } from '../../tests/support/cdp.mjs';

export class Day {
  #startedAt = 0;
  #pausedMs = 0;
  #pausedAt = null;
  #resumed = null;
  #resume = () => {};
  #busy = 0;
  #idle = [];
  failures = [];

  start() {
    this.#startedAt = Date.now();
  }

  // Milliseconds of day time since the start, pauses left out.
  now() {
    const paused = this.#pausedMs + (this.#pausedAt === null ? 0 : Date.now() - this.#pausedAt);
    return Date.now() - this.#startedAt - paused;
  }

  async until(dayMs) {
    for (;;) {
      const left = dayMs - this.now();
      if (left <= 0 && this.#pausedAt === null) return;
      if (this.#pausedAt !== null) await this.#resumed;
      else await sleep(Math.min(left, 250));
    }
  }

  // Stops the lanes before their next step; resolves once none is in a step.
  async pause() {
    this.#pausedAt = Date.now();
    this.#resumed = new Promise((resolve) => { this.#resume = resolve; });
    if (this.#busy > 0) await new Promise((resolve) => this.#idle.push(resolve));
  }

  resume() {
    this.#pausedMs += Date.now() - this.#pausedAt;
    this.#pausedAt = null;
    this.#resume();
  }

  // Kept for the summary, and told at once on standard error.
  fail(text) {
    this.failures.push(text);
    process.stderr.write(`${(this.now() / 1000).toFixed(1)} s: ${text}\n`);
  }

  pausedMs() {
    return this.#pausedMs;
  }

  // Runs `steps` ({ at: day ms, name, run: async () => {} }) in order. A step
  // that throws is recorded as a failure and the lane goes on. Resolves with
  // how late (ms of day time) the last step started.
  async lane(name, steps) {
    let late = 0;
    for (const step of steps) {
      await this.until(step.at);
      this.#busy++;
      late = this.now() - step.at;
      try {
        await step.run();
      } catch (error) {
        this.fail(`${name}: ${step.name}: ${error.message.split('\n')[0]}`);
      } finally {
        if (--this.#busy === 0) this.#idle.splice(0).forEach((resolve) => resolve());
      }
    }
    return late;
  }
}

// `count` steps spread evenly over `lengthMs`, each in the middle of its slot.
export function spread(count, lengthMs, make) {
  return Array.from({ length: count }, (_, i) => ({ at: ((i + 0.5) * lengthMs) / count, ...make(i) }));
}

// One holder at a time, in the order asked.
export class Mutex {
  #tail = Promise.resolve();

  async hold(body) {
    const before = this.#tail;
    let release;
    this.#tail = new Promise((resolve) => { release = resolve; });
    await before;
    try {
      return await body();
    } finally {
      release();
    }
  }
}
