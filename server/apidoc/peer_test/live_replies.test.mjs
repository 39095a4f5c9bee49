// Every GET operation of the API document, called on a real quillet-server over the library of
// the admin page's browser test: each reply must carry a status the operation names, and its body
// must be what the document says for that status (the component schema of a JSON body, the media
// type of a byte body).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import Ajv2020 from 'ajv/dist/2020.js';
import {Server, eventually, freePort, makeLibrary} from './admin_fixtures.mjs';
import {connectPlayer} from './player.mjs';

const DOC_ID = 'https://quillet.invalid/openapi.json';
let root;
let server;
let player;
let document;
const ids = {};

async function call(method, target, body) {
  const reply = await fetch(`${server.base}${target}`, {
    method,
    headers: body === undefined ? {} : {'Content-Type': 'application/json'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return {status: reply.status, type: reply.headers.get('content-type'), bytes: Buffer.from(await reply.arrayBuffer())};
}

async function json(method, target, body) {
  const reply = await call(method, target, body);
  assert.ok(reply.status < 300, `${method} ${target}: ${reply.status} ${reply.bytes}`);
  return reply.bytes.length ? JSON.parse(reply.bytes) : null;
}

before(async () => {
  root = fs.mkdtempSync(path.join(process.env.QUILLET_TEST_TMP ?? os.tmpdir(), 'apidoc-live-'));
  const music = await makeLibrary(root);
  // The web services the enrichment asks are pointed where nothing listens.
  const nowhere = `http://127.0.0.1:${await freePort()}`;
  Object.assign(process.env, {QUILLET_MUSICBRAINZ_URL: nowhere, QUILLET_ACOUSTID_URL: nowhere,
    QUILLET_COVERART_URL: nowhere});
  server = new Server({bin: process.env.QUILLET_SERVER_BIN, music, data: path.join(root, 'data'),
    port: await freePort(), name: 'Document Test', log: path.join(root, 'server.log')});
  await server.start();
  await server.scanned();

  // Something in every list: a playlist, a favourite, a setting, a zone with a queue.
  const covered = (await json('GET', '/api/albums?sort=title')).items.find((album) => album.artwork);
  const detail = await json('GET', `/api/albums/${covered.id}`);
  ids.album = covered.id;
  ids.artist = detail.album.artist.id;
  ids.track = detail.tracks[0].id;
  ids.hash = detail.album.artwork;
  const trackIds = detail.tracks.map((track) => track.id);
  ids.queued = trackIds.length;
  ids.playlist = (await json('POST', '/api/playlists', {name: 'Mine', trackIds})).playlist.id;
  await json('PUT', `/api/favorites/${ids.track}`);
  await json('PUT', '/api/settings', {theme: 'dark', volumes: [1, 2.5, null]});
  ids.zone = 'doc-test-player';
  player = await connectPlayer(server.port, {type: 'player.hello', playerId: ids.zone, name: 'Doc Test', kind: 'endpoint',
    capabilities: {maxSampleRate: 192000, softwareVolume: true}});
  await eventually(async () => (await call('GET', `/api/zones/${ids.zone}`)).status === 200, 'the zone');
  await json('POST', `/api/zones/${ids.zone}/command`, {command: 'playTracks', trackIds});

  document = await json('GET', '/api/openapi.json');
});

after(async () => {
  player?.destroy();
  await server?.stop();
});

// The reference form the document uses for a schema that may be null: a plain reference as an
// optional property. A copy of the components where those also take null, and where an object
// takes no property it does not name (so a key the server writes outside its schema is caught).
function validationComponents(schemas) {
  const visit = (node, insideAllOf) => {
    if (Array.isArray(node)) return node.map((item) => visit(item, insideAllOf));
    if (node === null || typeof node !== 'object') return node;
    const out = {};
    for (const [key, value] of Object.entries(node)) out[key] = visit(value, insideAllOf || key === 'allOf');
    if (out.properties) {
      const required = new Set(out.required ?? []);
      for (const [name, property] of Object.entries(out.properties)) {
        const plainRef = Object.keys(property).length === 1 && '$ref' in property;
        if (plainRef && !required.has(name)) out.properties[name] = {anyOf: [property, {type: 'null'}]};
      }
      if (!insideAllOf) out.unevaluatedProperties = false;
    }
    return out;
  };
  return visit(schemas, false);
}

function validator() {
  const ajv = new Ajv2020({strict: false, allErrors: true});
  ajv.addFormat('int64', {type: 'number', validate: Number.isSafeInteger});
  ajv.addFormat('int32', {type: 'number', validate: (n) => Number.isInteger(n) && Math.abs(n) < 2 ** 31});
  ajv.addFormat('double', {type: 'number', validate: () => true});
  ajv.addSchema({$id: DOC_ID, components: {schemas: validationComponents(document.components.schemas)}});
  return (schema) => ajv.compile({$id: `${DOC_ID}/reply/${Math.random()}`,
    ...JSON.parse(JSON.stringify(schema).replaceAll('"#/components/', `"${DOC_ID}#/components/`))});
}

// The targets that exercise one GET path: its parameters filled from the library.
function targets(pathTemplate, operation) {
  const byCollection = {albums: ids.album, artists: ids.artist, tracks: ids.track, stream: ids.track,
    playlists: ids.playlist, zones: ids.zone, artwork: ids.hash};
  let variants = [pathTemplate];
  for (const param of operation.parameters ?? []) {
    if (param.in === 'path') {
      const holder = `{${param.name}}`;
      const before = pathTemplate.split('/').at(pathTemplate.split('/').indexOf(holder) - 1);
      let values;
      if (param.schema.$ref) {
        values = document.components.schemas[param.schema.$ref.split('/').at(-1)].enum;
      } else if (byCollection[before] !== undefined) {
        values = [byCollection[before]];
      }
      assert.ok(values, `no value for ${holder} of ${pathTemplate}: say where it comes from`);
      variants = variants.flatMap((target) => values.map((value) => target.replace(holder, encodeURIComponent(value))));
    }
  }
  const required = (operation.parameters ?? []).filter((param) => param.in === 'query' && param.required);
  const query = required.map((param) => `${param.name}=${param.schema.type === 'string' ? 'Alpha' : '1'}`).join('&');
  return variants.map((target) => (query ? `${target}?${query}` : target));
}

test('every GET operation answers what the document names', async () => {
  const compile = validator();
  const failures = [];
  const answered = new Set();  // operations that gave a reply the document describes
  let bodies = 0;
  for (const [pathTemplate, item] of Object.entries(document.paths)) {
    const operation = item.get;
    if (!operation) continue;
    for (const target of targets(pathTemplate, operation)) {
      const reply = await call('GET', target);
      const name = `${operation.operationId} GET ${target}`;
      const response = operation.responses[String(reply.status)];
      if (!response) {
        failures.push(`${name}: status ${reply.status} is not in the document (${reply.bytes.subarray(0, 200)})`);
        continue;
      }
      const [mediaType, media] = Object.entries(response.content ?? {})[0] ?? [];
      answered.add(operation.operationId);
      if (!mediaType) {
        if (reply.bytes.length) failures.push(`${name}: a body where the document names none`);
        continue;
      }
      if (reply.type?.split(';')[0] !== mediaType) {
        failures.push(`${name}: Content-Type ${reply.type}, the document says ${mediaType}`);
        continue;
      }
      if (!media.schema) continue;  // bytes: the media type is all the document says
      const validate = compile(media.schema);
      bodies++;
      if (!validate(JSON.parse(reply.bytes))) {
        failures.push(`${name}: ${reply.status} body refused by ${JSON.stringify(media.schema)}:\n` +
          `${JSON.stringify(validate.errors, null, 1)}\n${reply.bytes.subarray(0, 2000)}`);
      }
    }
  }
  assert.deepEqual(failures, []);
  const gets = Object.values(document.paths).filter((item) => item.get).map((item) => item.get.operationId);
  assert.deepEqual([...answered].sort(), gets.sort());
  console.log(`${gets.length} GET operations, ${bodies} JSON bodies checked`);
});

test('the library fills the replies, and the check refuses what breaks a schema', async () => {
  // The validation above means something only over replies that hold records.
  const zone = await json('GET', `/api/zones/${ids.zone}`);
  assert.ok(zone.currentTrack, 'the zone has a current track');
  assert.equal((await json('GET', `/api/zones/${ids.zone}/queue`)).items.length, ids.queued);
  assert.ok(ids.hash, 'the album has a cover');

  const compile = validator();
  const zoneSchema = compile({$ref: '#/components/schemas/ZoneState'});
  assert.ok(zoneSchema(zone));
  assert.ok(zoneSchema({...zone, currentTrack: null}), 'a plain reference as an optional property takes null');
  assert.ok(!zoneSchema({...zone, surplus: 1}), 'a key outside the schema is refused');
  const {id, ...withoutId} = zone;
  assert.ok(!zoneSchema(withoutId), `a zone without its id ${id} is refused`);
  assert.ok(!zoneSchema({...zone, currentTrack: {...zone.currentTrack, title: 5}}), 'a nested record is checked');
});
