// quillet-mcp's command line and its JSON-RPC framing, byte for byte through raw pipes.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {line, runRaw, Stub} from './fixtures.mjs';

let stub;
before(async () => {
  stub = await new Stub().start();
});
after(async () => {
  await stub.stop();
});

const USAGE = 'usage: quillet-mcp [--server URL]   (default http://127.0.0.1:8840, or QUILLET_SERVER)\n' +
  'MCP server over stdio for Quillet.\n';

test('the command line: usage, bad arguments and the server address', async () => {
  for (const args of [['-h'], ['--help'], ['--server', 'http://x', '-h']]) {
    const run = await runRaw(line({jsonrpc: '2.0', id: 1, method: 'ping'}), {args});
    assert.deepEqual([run.code, run.stdout, run.stderr], [0, '', USAGE], args.join(' '));
  }
  for (const [args, bad] of [[['--server'], '--server'], [['--server=http://x'], '--server=http://x'],
    [['-x', '-h'], '-x'], [['serve'], 'serve']]) {
    const run = await runRaw(line({jsonrpc: '2.0', id: 1, method: 'ping'}), {args});
    assert.deepEqual([run.code, run.stdout, run.stderr], [2, '', `unknown argument ${bad}\n`], args.join(' '));
  }
  const cases = [
    [{}, [], 'http://127.0.0.1:8840'],
    [{QUILLET_SERVER: 'http://10.0.0.2:9000//'}, [], 'http://10.0.0.2:9000'],
    [{QUILLET_SERVER: ''}, [], ''],
    [{QUILLET_SERVER: 'http://env'}, ['--server', 'http://a/', '--server', 'http://b/'], 'http://b'],
  ];
  for (const [env, args, shown] of cases) {
    const run = await runRaw('', {args, env});
    assert.deepEqual([run.code, run.stdout, run.stderr], [0, '', `quillet-mcp: using server ${shown}\n`]);
  }
});

test('answers requests line by line, exactly', async () => {
  const input = [
    '',
    '   \t ',
    line({jsonrpc: '2.0', id: 1, method: 'ping'}),
    '{\n',
    '{"id":2,"method":"ping"} {"id":3,"method":"ping"}\n',
    line({jsonrpc: '2.0', id: null, method: 'ping'}),
    line({jsonrpc: '2.0', id: 'a-b', method: 'ping'}),
    // Notifications: no "id" member, whatever the method; an array of messages has no members.
    line({jsonrpc: '2.0', method: 'notifications/initialized'}),
    line({jsonrpc: '2.0', method: 'ping'}),
    line([{jsonrpc: '2.0', id: 9, method: 'ping'}]),
    line({jsonrpc: '2.0', id: 4, method: 42}),
    line({jsonrpc: '2.0', id: 5, method: 'Ping'}),
    line({jsonrpc: '2.0', id: 6}),
    '{"jsonrpc":"2.0","id":7,"method":"ping"}\r\n',
    line({jsonrpc: '2.0', id: 8, method: 'tools/call', params: {name: 'nope', arguments: {}}}),
    line({jsonrpc: '2.0', id: 9, method: 'tools/call', params: {name: 'nope', arguments: null}}),
    line({jsonrpc: '2.0', id: 10, method: 'tools/call', params: {name: 'Search', arguments: {query: 'x'}}}),
    line({jsonrpc: '2.0', id: 11, method: 'prompts/get', params: {name: 'nope'}}),
    line({jsonrpc: '2.0', id: 12, method: 'prompts/get', params: {}}),
    `{"id":${'['.repeat(200)}${']'.repeat(200)},"method":"ping"}\n`,
    // A last line without its line feed still counts.
    '{"id":13,"method":"ping"}',
  ].join('');
  const run = await runRaw(input, {args: ['--server', stub.url]});
  const PARSE = '{"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"}\n';
  assert.equal(run.stdout, [
    '{"id":1,"jsonrpc":"2.0","result":{}}\n',
    PARSE,
    PARSE,
    '{"id":null,"jsonrpc":"2.0","result":{}}\n',
    '{"id":"a-b","jsonrpc":"2.0","result":{}}\n',
    '{"error":{"code":-32601,"message":"method not found: "},"id":4,"jsonrpc":"2.0"}\n',
    '{"error":{"code":-32601,"message":"method not found: Ping"},"id":5,"jsonrpc":"2.0"}\n',
    '{"error":{"code":-32601,"message":"method not found: "},"id":6,"jsonrpc":"2.0"}\n',
    '{"id":7,"jsonrpc":"2.0","result":{}}\n',
    '{"error":{"code":-32602,"message":"unknown tool: nope"},"id":8,"jsonrpc":"2.0"}\n',
    '{"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"arguments must be an object","type":"text"}],"isError":true}}\n',
    '{"error":{"code":-32602,"message":"unknown tool: Search"},"id":10,"jsonrpc":"2.0"}\n',
    '{"error":{"code":-32602,"message":"unknown prompt: nope"},"id":11,"jsonrpc":"2.0"}\n',
    '{"error":{"code":-32602,"message":"unknown prompt: "},"id":12,"jsonrpc":"2.0"}\n',
    PARSE,  // nested deeper than the reader follows
    '{"id":13,"jsonrpc":"2.0","result":{}}\n',
  ].join(''));
  assert.equal(run.code, 0);
  assert.equal(stub.requests.length, 0);
});

test('initialize echoes the protocol version and describes the server', async () => {
  const instructions = 'Quillet is a personal FLAC music library. Start with library_overview to see what is there and ' +
    'what is missing. Use list_tracks/list_albums with `missing` (artwork, year, genre, label, composer, trackNo) or ' +
    '`tags_incomplete` to find what to complete. Metadata you add must come from a source you can name (the ' +
    "album's own other tracks, the folder name, a web page you looked at); do not guess. edit_tags and set_cover " +
    'write into the FLAC files: they preview first (dry_run defaults to true), show the user what will change, and ' +
    'write only after dry_run=false. Audio data is never modified and every edit can be undone with undo_tag_edit. ' +
    'Playlists you create are normal playlists; Favorites is never changed.';
  const answer = (id, version) => JSON.stringify({id, jsonrpc: '2.0', result: {
    capabilities: {prompts: {}, tools: {}}, instructions, protocolVersion: version,
    serverInfo: {name: 'quillet-mcp', version: '0.2.1'}}}) + '\n';
  const run = await runRaw([
    line({jsonrpc: '2.0', id: 1, method: 'initialize'}),
    line({jsonrpc: '2.0', id: 2, method: 'initialize', params: {protocolVersion: '2024-11-05'}}),
    line({jsonrpc: '2.0', id: 3, method: 'initialize', params: {protocolVersion: ''}}),
    line({jsonrpc: '2.0', id: 4, method: 'initialize', params: {protocolVersion: 20250618}}),
    line({jsonrpc: '2.0', id: 5, method: 'initialize', params: {protocolVersion: '2025-06-18'}}),
  ].join(''), {args: ['--server', stub.url]});
  assert.equal(run.stdout, answer(1, '2025-06-18') + answer(2, '2024-11-05') + answer(3, '') +
    answer(4, '2025-06-18') + answer(5, '2025-06-18'));
});

test('a tools/call without an id runs nothing', async () => {
  stub.reset();
  const run = await runRaw(line({jsonrpc: '2.0', method: 'tools/call',
    params: {name: 'list_playlists', arguments: {}}}), {args: ['--server', stub.url]});
  assert.equal(run.stdout, '');
  assert.equal(stub.requests.length, 0);
});

test('text is written as UTF-8, and a line that is not UTF-8 ends the loop', async () => {
  const bad = Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x7d, 0x0a]);
  const input = Buffer.concat([
    Buffer.from(line({jsonrpc: '2.0', id: 1, method: 'prompts/get',
      params: {name: 'organize_into_playlists', arguments: {idea: 'café → 年代'}}})),
    bad,
    Buffer.from(line({jsonrpc: '2.0', id: 2, method: 'ping'})),
  ]);
  const run = await runRaw(input, {args: ['--server', stub.url]});
  assert.equal(run.code, 0);
  const lines = run.stdout.split('\n');
  assert.equal(lines.length, 2);
  assert.ok(run.stdoutBytes.includes(Buffer.from('by café → 年代.')), 'written as UTF-8, not escaped');
  assert.equal(JSON.parse(lines[0]).id, 1);
});

test('a tool result is cut after 120000 characters', async () => {
  // list_playlists hands the server's list on unchanged, so its text is the list's JSON.
  // '["ééé…"]': two bytes per character.
  const sized = (length) => ['é'.repeat(length - 4)];
  for (const [length, cut] of [[120000, false], [120001, true]]) {
    const list = sized(length);
    const text = JSON.stringify(list);
    assert.equal([...text].length, length);
    stub.reset();
    stub.on('GET /api/playlists', {json: list});
    const run = await runRaw(line({jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: {name: 'list_playlists', arguments: {}}}), {args: ['--server', stub.url]});
    const result = JSON.parse(run.stdout).result;
    assert.equal(result.isError, false);
    const expected = cut ? [...text].slice(0, 120000).join('') +
      '\n\u2026(truncated; ask for fewer items or use offset/limit)' : text;
    assert.equal(result.content[0].text, expected);
  }
});
