// Command-line counts of the benchmark scripts: each option a whole number,
// given as --name N, with a default; counts named in `atLeastOne` are never 0.

import { parseArgs } from 'node:util';

export function wholeNumberOptions(defaults, atLeastOne = []) {
  const options = Object.fromEntries(Object.entries(defaults).map(
    ([name, value]) => [name, { type: 'string', default: String(value) }]));
  const { values } = parseArgs({ options });
  const result = {};
  for (const name of Object.keys(defaults)) {
    const value = Number(values[name]);
    if (!Number.isInteger(value) || value < 0) throw new Error(`--${name} wants a whole number`);
    result[name] = atLeastOne.includes(name) ? Math.max(1, value) : value;
  }
  return result;
}
