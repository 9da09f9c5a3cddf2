// Differential test: every corpus case is parsed by velunor-url and by
// Node's built-in URL; all eleven components (and failure) must agree.
//
// Run: node --test tests/url/  (VELUNOR_BIN_DIR overrides build/bin)

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const binDir = process.env.VELUNOR_BIN_DIR ?? path.join(repoRoot, 'build', 'bin');
const tool = path.join(binDir, 'velunor-url');

const COMPONENTS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname',
  'port', 'pathname', 'search', 'hash'];

// ---- corpus ---------------------------------------------------------------

const SCHEMES = ['http', 'https', 'ws', 'wss', 'ftp', 'file', 'sc', 'HTTP', 'hTtPs', 'a+b-c.d',
  'git+ssh', 'javascript', 'mailto', 'data', 'blob'];

const HOSTS = [
  'example.com', 'EXAMPLE.COM', 'ex%41mple.com', 'ex%2541mple.com', 'www.example.com.',
  // IPv4 in every numeric form, and near misses
  '127.0.0.1', '127.1', '127.0.1', '0x7f.1', '0x7F000001', '0177.0.0.1', '017700000001',
  '2130706433', '4294967295', '4294967296', '0x100000000', '0xffffffff', '1.2.3.4.', '1.2.3.4..',
  '1..2', '08.1', '09', '0x', '0x.0x.0', '0X1.0x2', '1.2.3.09', '1.2.3.256', '256.1.1.1',
  '1.2.3.4.5', '0.0.0.0', '00', '0', '1.0x', 'foo.09', 'foo.0x4', 'foo.1', 'foo.1.', '1.foo',
  '0xg', '1.2.3.1e1', '%31%32%37.0.0.1', '１２７.0.0.1', '127.0.0.0x1', '999999999999999999',
  // IPv6
  '[::1]', '[::]', '[1:2:3:4:5:6:7:8]', '[1::]', '[::ffff:1.2.3.4]', '[::1.2.3.4]',
  '[1:2:3:4:5:6:1.2.3.4]', '[::1.2.3]', '[::1.2.3.4.5]', '[1:::2]', '[::01.2.3.4]',
  '[0:0:1:0:0:0:0:0]', '[FFFF::]', '[1:0:0:2::3:0]', '[12345::]', '[1:2:3:4:5:6:7:8:9]',
  '[1:2:3:4:5:6:7]', '[::1', '::1]', '[::1]x', '[:1]', '[1:]', '[0::0:0:0:0:0:0:0]',
  '[::1.2.3.256]', '[::1.2.3.]', '[1::1.2.3.4]', '[1:2:3:4:5:6:7::]', '[::%31]', '[ ::1]',
  '[0:0:0:0:0:0:0:1]', '[1:0:0:0:1:0:0:0]', '[a:b:c:d:e:f:0:0]',
  // IDNA and invalid domains
  'bücher.de', 'BÜCHER.de', 'xn--bcher-kva.de', 'XN--BCHER-KVA.DE', 'xn--', 'xn--a', 'xn--a.com',
  'xn--zca.com', 'faß.de', 'ﬀ.com', 'ＥＸＡＭＰＬＥ.com', 'a..b', '.a', 'a.', '..', '.', '-a-.com',
  'ab--cd.com', 'a_b.com', 'a b', 'a%20b', 'a<b', 'a%3Cb', 'a^b', 'a|b', 'a%7Cb', '%zz', '%',
  'a%', '☃.net', '日本.jp', '١٢٣.com', 'א1.com', 'a1א.com', 'אב.com', 'a\u200db.com',
  'a\u200cb.com', 'ക്\u200dക.com', 'soft\u00adhyphen.com', 'a%00b', 'a\u0000b', '%ef%bc%85',
  'localhost', 'LOCALHOST', 'LocalHost.', 'ᵉxample.com', 'exa\u00admple.com', 'a%2Fb', 'a%40b',
  'a%3Ab', 'a\u3002b', 'a．b', 'a%e3%80%82b', '\u0301a.com', 'xn--ls8h.la', '%f0%9f%92%a9.la',
  '💩.la', 'a\u007fb', 'a\u0001b', 'a*b', 'a!b', "a'b", 'a"b', 'a{b', 'a`b', 'a~b', 'a$b',
  'a;b', 'a=b', 'a&b', 'a+b', 'a,b', '%E2%98%83', '\uFFFD', '%ff', 'ex\u00e0mple.com',
];

const USERINFO = ['', 'user@', 'user:pass@', ':@', '@', 'u%40:p@', 'a b:c d@', 'ü:ö@',
  'user:pa:ss@', 'us@er:p@ss@', ':pass@', 'user:@', '%zz:%41@', 'a/b@', 'a<b>:c^d@', 'a\\b@',
  "a;b=c:d'e@", 'x`{}|@'];

const PORTS = ['', ':', ':80', ':443', ':21', ':0', ':65535', ':65536', ':08', ':a', ':1a',
  ':99999999999', ':0000000080', ': 80', ':+1', ':-1', ':1.0'];

const PATHS = ['', '/', '/a/b/../c', '/./a', '/%2e/a', '/%2E%2E/', '/a/..', '/a/./', '/a/.',
  '/a b', '/a%20b', '/ü', '/a^b', '/{}`', '/a"b', '/a<b>', "/a'b", '/a\\b', '/a\\..\\b', '//a',
  '/%', '/%zz', '/C:/x', '/C|/x', '/./C:/..', '/c:/../d', '/a/.%2e/b', '/a/%2e./b',
  '/a/%2E%2e/b', '/..', '/../..', '/a;b=c', '/a|b', '/a\u0001b', '/a\u007fb', '/a\u00a0b',
  '/\ud83d\ude00', '/a?', '/a#', '/a/b/c/../../', '/.../', '/a..b', '/%2f', '/a%2F..%2Fb'];

const QUERIES = ['', '?', '?a=b', '?a b', "?'x'", '?"x"', '?ü', '??', '?%zz', '?<>', '?a#b',
  '?`{}^|\\', '?\u0001\u007f', '?a=%E2%98%83', '?/../'];

const FRAGMENTS = ['', '#', '#a', '# b', '#`x`', '#ü', '#<>', '##', '#a?b', '#%zz', '#"\'',
  '#\u0001\u007f', '#{}^|'];

const OPAQUE = ['data:text/html,<b>x</b>', 'javascript:alert(1)', 'mailto:a@b.c', 'sc:a b',
  'sc: a ?x', 'sc:a #x', 'sc:a  ', 'sc:\u0001x\u007f', 'sc:ü', 'sc:%zz', 'sc:a/b/../c', 'sc:',
  'sc:?q', 'sc:#f', 'tel:+31 20 123', 'about:blank', 'about:blank#x', 'urn:isbn:0451450523',
  'sc:a"<>`{}', 'news:comp.lang', 'sc:\\a\\b', 'javascript:/*x*/', 'sc: ?', 'sc:a b?c d#e f'];

const BASES = [null, 'http://a/b/c/d;p?q', 'https://user:pw@h:8080/p/q?x#y',
  'file:///C:/dir/file', 'file://host/share/x', 'file:///a/b', 'sc://host/path/x', 'sc:opaque',
  'about:blank', 'http://[::1]/x/', 'sc:/a/b', 'http://bücher.de/x'];

const RELATIVE = ['', '.', '..', '../..', '../../..', 'g', './g', 'g/', '/g', '//g', '?y', '#s',
  'g?y#s', ';x', 'g;x', '\\g', '\\\\g', '///g', 'http:g', 'http:/g', 'https:g', 'file:g',
  'sc:g', 'C|/x', '/C:/x', '//C:/x', '..\\x', '%2e%2e/x', ' g ', '\tg\n', '?', '#', 'g#',
  'http://', 'http:', 'http:/', 'file:', 'file://', 'file:///', 'file:/x', 'file:?q',
  'file:#f', '//', '///', '\\\\server\\x', 'C:', 'c:/', '/..//x', 'g/./h/../i', './/x',
  '//h:1/p', '//@h', '//u@h', '/./x', 'ftp:x', 'HTTP:', 'a:', '1:x', '+:x', '//[::1]',
  '//[::1', '//h\\x', 'file://localhost/x', 'file://LOCALHOST/x', 'file://h/C|/x',
  'file:C|/x', 'file:///C|/..', 'file://C|/x', 'file:\\\\h\\s'];

const CONTROL_WRAPS = [['', ''], [' ', ' '], ['\u0000', '\u001f'], ['\t', '\n'], ['\r\n', '']];

const INTERIOR_CONTROLS = ['http://exa\tmple.com/', 'http://exa\nmple.com/a\r/b',
  'ht\ttp://h/', 'http:\t//h/', 'http://h/a\u0000b', 'http://h\u0000/', 'sc://h\u0000/',
  'http://h/\u001fx', 'http\u0000://h/', 'http://us\ter:p\nw@h/', 'http://h:8\t0/',
  'https://h/?a\tb#c\nd'];

export function buildCorpus() {
  const cases = [];
  const add = (input, base = null) => cases.push({ input, base });
  for (const scheme of SCHEMES) {
    for (const host of HOSTS) add(`${scheme}://${host}/p`);
  }
  for (const scheme of ['http', 'file', 'sc', 'wss']) {
    for (const userinfo of USERINFO) add(`${scheme}://${userinfo}example.com/`);
    for (const port of PORTS) {
      add(`${scheme}://example.com${port}/`);
      add(`${scheme}://[::1]${port}`);
    }
    for (const pathPart of PATHS) add(`${scheme}://h${pathPart}`);
    for (const query of QUERIES) add(`${scheme}://h/p${query}`);
    for (const fragment of FRAGMENTS) add(`${scheme}://h/p${fragment}`);
  }
  for (const query of QUERIES) {
    for (const fragment of FRAGMENTS) add(`https://h${query}${fragment}`);
  }
  for (const text of OPAQUE) add(text);
  for (const base of BASES) {
    for (const rel of RELATIVE) add(rel, base);
    for (const text of OPAQUE) add(text, base);
  }
  for (const [lead, trail] of CONTROL_WRAPS) {
    for (const text of ['http://h/p', 'sc:x', '//g', 'g']) add(lead + text + trail, BASES[1]);
  }
  for (const text of INTERIOR_CONTROLS) add(text);
  for (const inner of ['https://a/b', 'http://h:8/x', 'file:///x', 'sc://x', 'blob:https://x',
    '', 'https://a:443/', 'HTTPS://A/', 'ws://a/']) {
    add(`blob:${inner}`);
  }
  for (const slashes of ['', '/', '//', '///', '\\', '\\\\', '/\\', '\\/']) {
    for (const scheme of ['http:', 'file:', 'sc:']) {
      add(`${scheme}${slashes}h/p`);
      add(`${scheme}${slashes}h/p`, 'http://base/x');
    }
  }
  return cases;
}

// ---- reference and allowed differences ------------------------------------

function nodeParse({ input, base }) {
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    return Object.fromEntries(COMPONENTS.map((key) => [key, url[key]]));
  } catch {
    return { failure: true };
  }
}

// Differences where Node 20's URL (ada 2.9) does not follow the current
// standard. Each entry names the rule that decides the case and checks that
// the difference is exactly that rule's effect and nothing else.
const RTL = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/;
const ALLOWED_DIFFERENCES = [
  {
    rule: 'The path percent-encode set contains U+005E (^), so "^" in a path is encoded as %5E.',
    explains: (ours, node) => sameAfter(ours, node, (value) => value.replaceAll('%5E', '^')),
  },
  {
    rule: 'Opaque path state: a U+0020 SPACE directly before "?" or "#" is appended as "%20".',
    explains: (ours, node) =>
      sameAfter(ours, node, (value) => value.replace(/%20(?=[?#]|$)/g, ' ')) &&
      ours.pathname.endsWith('%20'),
  },
  {
    rule: 'Domain to ASCII runs UTS #46 with CheckBidi: in a domain with a right-to-left label ' +
      'every label must meet RFC 5893 section 2 (a label may not start with an Arabic-Indic ' +
      'digit, a left-to-right label may not hold a right-to-left letter), else failure.',
    explains: (ours, node, testCase) =>
      ours.failure && !node.failure && RTL.test(testCase.input) && !RTL.test(testCase.base ?? ''),
  },
  {
    rule: 'No scheme state: against a base with an opaque path only a reference starting with ' +
      '"#" parses; any other relative reference is failure.',
    explains: (ours, node, testCase) =>
      ours.failure && !node.failure && testCase.base !== null &&
      nodeParse({ input: testCase.base, base: null }).pathname?.startsWith('/') === false &&
      !testCase.input.trimStart().startsWith('#'),
  },
  {
    rule: 'Path state: a final ".." segment shortens the path and then appends an empty ' +
      'segment, so the path is "/" rather than empty.',
    explains: (ours, node, testCase) =>
      testCase.input.includes('..') && ours.pathname === '/' && node.pathname === '' &&
      sameAfter(ours, node, (value) => (value === '/' ? '' : value.replace(/\/(?=[?#]|$)/, ''))),
  },
];

function sameAfter(ours, node, undo) {
  if (ours.failure || node.failure) return false;
  if (COMPONENTS.every((key) => ours[key] === node[key])) return false;
  return COMPONENTS.every((key) => undo(ours[key]) === node[key]);
}

function describeMismatch(testCase, ours, node) {
  const keys = ours.failure || node.failure
    ? ['failure']
    : COMPONENTS.filter((key) => ours[key] !== node[key]);
  return keys.map((key) => `${JSON.stringify(testCase)} ${key}: ours=${JSON.stringify(
    key === 'failure' ? !!ours.failure : ours[key])} node=${JSON.stringify(
    key === 'failure' ? !!node.failure : node[key])}`).join('\n');
}

function runTool(subcommand, requests) {
  const input = requests.map((request) => JSON.stringify(request)).join('\n') + '\n';
  const result = spawnSync(tool, [subcommand], { input, maxBuffer: 1 << 28 });
  assert.equal(result.error, undefined, `cannot run ${tool}: ${result.error}`);
  assert.equal(result.status, 0, result.stderr?.toString());
  const lines = result.stdout.toString().trimEnd().split('\n');
  assert.equal(lines.length, requests.length);
  return lines.map((line) => JSON.parse(line));
}

// ---- tests ----------------------------------------------------------------

test('velunor-url parse agrees with Node URL on the generated corpus', () => {
  const corpus = buildCorpus();
  const ours = runTool('parse', corpus);
  const mismatches = [];
  const allowed = new Map(ALLOWED_DIFFERENCES.map((entry) => [entry.rule, 0]));
  corpus.forEach((testCase, index) => {
    const node = nodeParse(testCase);
    const mine = ours[index];
    const same = mine.failure || node.failure
      ? !!mine.failure === !!node.failure
      : COMPONENTS.every((key) => mine[key] === node[key]);
    if (same) return;
    const entry = ALLOWED_DIFFERENCES.find((candidate) =>
      candidate.explains(mine, node, testCase));
    if (entry) {
      allowed.set(entry.rule, allowed.get(entry.rule) + 1);
    } else {
      mismatches.push(describeMismatch(testCase, mine, node));
    }
  });
  console.log(`corpus: ${corpus.length} cases, unexplained mismatches: ${mismatches.length}`);
  for (const [rule, count] of allowed) console.log(`  allowed (${count}): ${rule}`);
  assert.deepEqual(mismatches, []);
});

test('velunor-url parse reports malformed lines and keeps going', () => {
  const result = spawnSync(tool, ['parse'], {
    input: 'not json\n{"input": 5}\n{"input": "https://a/", "base": null}\n',
  });
  const lines = result.stdout.toString().trimEnd().split('\n').map((line) => JSON.parse(line));
  assert.ok(lines[0].error);
  assert.ok(lines[1].error);
  assert.equal(lines[2].href, 'https://a/');
});

test('velunor-url pattern answers match, error, and keeps going', () => {
  const replies = runTool('pattern', [
    { pattern: 'https://portaal.velunor.nl/*', input: 'https://portaal.velunor.nl/x' },
    { pattern: 'http://localhost:*/*', input: 'https://localhost:3000/' },
    { pattern: '/books/:id', baseURL: 'https://e.example', input: 'https://e.example/books/7' },
    { pattern: 'https://e.example/(foo', input: 'https://e.example/' },
    { pattern: 5, input: 'x' },
  ]);
  assert.deepEqual(replies.slice(0, 3), [{ match: true }, { match: false }, { match: true }]);
  assert.equal(typeof replies[3].error, 'string');
  assert.equal(typeof replies[4].error, 'string');
});
