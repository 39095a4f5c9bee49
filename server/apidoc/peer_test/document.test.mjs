// The document that `quillet-server --print-openapi` prints, read by other people's OpenAPI tools.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {before, test} from 'node:test';
import {promisify} from 'node:util';
import {Validator} from '@seriousme/openapi-schema-validator';

const run = promisify(execFile);
const tool = (name) => path.resolve('node_modules/.bin', name);
let dir;
let file;
let document;

before(async () => {
  dir = fs.mkdtempSync(path.join(process.env.QUILLET_TEST_TMP ?? os.tmpdir(), 'apidoc-'));
  // No setting at all: the document needs none.
  const {stdout} = await run(process.env.QUILLET_SERVER_BIN, ['--print-openapi'],
    {env: {PATH: process.env.PATH}, maxBuffer: 64 << 20});
  file = path.join(dir, 'openapi.json');
  fs.writeFileSync(file, stdout);
  document = JSON.parse(stdout);
});

test('the OpenAPI 3.1 schema accepts the document', async () => {
  const validator = new Validator();
  const result = await validator.validate(document);
  assert.equal(validator.version, '3.1');
  assert.ok(result.valid, JSON.stringify(result.errors, null, 1));
});

test('Redocly lint finds nothing wrong with the document', async () => {
  const {stdout, stderr} = await run(tool('redocly'), ['lint', '--extends=spec', '--format=stylish', file])
    .catch((e) => assert.fail(`redocly lint failed:\n${e.stdout}\n${e.stderr}`));
  assert.match(`${stdout}${stderr}`, /valid/i);
});

test('openapi-typescript makes types from it that a client compiles against', async () => {
  const types = path.join(dir, 'api.d.ts');
  await run(tool('openapi-typescript'), [file, '-o', types]);
  // A client that uses a few of them as the server writes them.
  const client = path.join(dir, 'client.ts');
  fs.writeFileSync(client, `import type {components, operations, paths} from './api';
type Schemas = components['schemas'];
const error: Schemas['ErrorBody'] = {error: 'album not found'};
const kind: Schemas['SmartPlaylist'] = 'most-played';
type Info = operations['getInfo']['responses'][200]['content']['application/json'];
const apiVersion: Info['apiVersion'] = 1;
type Zone = paths['/api/zones/{id}']['get']['responses'][200]['content']['application/json'];
const zoneId: Zone['id'] = 'kitchen';
type Command = operations['zoneCommand']['requestBody']['content']['application/json'];
const command: Command = {command: 'next'};
type Message = Schemas['ServerMessage'];
const hello: Message = {type: 'library.changed'};
export const used = [error, kind, apiVersion, zoneId, command, hello];
`);
  await run(tool('tsc'), ['--noEmit', '--strict', '--skipLibCheck', '--target', 'es2022', '--module', 'nodenext',
    '--moduleResolution', 'nodenext', client]).catch((e) => assert.fail(`tsc:\n${e.stdout}\n${e.stderr}`));
});

test('the Python OpenAPI validator accepts the document, where Python has it', async (t) => {
  const python = await run('python3', ['-c', 'import openapi_spec_validator']).then(() => true, () => false);
  if (!python) return t.skip('python3 has no openapi_spec_validator here (it cannot be installed from Debian)');
  await run('python3', ['-m', 'openapi_spec_validator', file])
    .catch((e) => assert.fail(`openapi_spec_validator:\n${e.stdout}\n${e.stderr}`));
});
