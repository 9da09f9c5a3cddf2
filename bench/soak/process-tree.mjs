// What a process and all its descendants hold, read from /proc: memory (PSS,
// which splits shared pages among the processes mapping them), open files,
// threads and the number of descendant processes (the engine's helpers).

import { readdir, readFile } from 'node:fs/promises';

// The root and every descendant, from the parent field of /proc/PID/stat.
async function treePids(rootPid) {
  const childrenOf = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => '');
    if (!stat) continue;
    // The command name may hold spaces and brackets: fields follow its last ')'.
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!childrenOf.has(parent)) childrenOf.set(parent, []);
    childrenOf.get(parent).push(Number(name));
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) tree.push(...(childrenOf.get(tree[i]) ?? []));
  return tree;
}

const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);

export async function processTreeFigures(rootPid) {
  const pids = await treePids(rootPid);
  const figures = { pssKiB: 0, openFiles: 0, threads: 0, engineProcesses: pids.length - 1 };
  for (const pid of pids) {
    figures.pssKiB += field(await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => ''), 'Pss');
    figures.threads += field(await readFile(`/proc/${pid}/status`, 'utf8').catch(() => ''), 'Threads');
    figures.openFiles += (await readdir(`/proc/${pid}/fd`).catch(() => [])).length;
  }
  return figures;
}
