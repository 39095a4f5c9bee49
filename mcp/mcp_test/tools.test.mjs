// Every tool through the official MCP client against a recording stub of the library server:
// the requests each tool makes (paths, queries, bodies, counts), its results and its messages.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, beforeEach, test} from 'node:test';

import {callTool, connect, Stub} from './fixtures.mjs';

let stub;
let client;
let scratch;

before(async () => {
  stub = await new Stub().start();
  // Two trailing slashes: the client joins "/api/..." with exactly one.
  client = await connect(`${stub.url}//`);
  const tmp = process.env.QUILLET_TEST_TMP || os.tmpdir();
  fs.mkdirSync(tmp, {recursive: true});
  scratch = fs.mkdtempSync(path.join(tmp, 'mcp-tools-'));
});
after(async () => {
  await client.close();
  await stub.stop();
  fs.rmSync(scratch, {recursive: true, force: true});
});
// Each case starts without a remembered preview: a refused write empties the memory and sends
// nothing.
beforeEach(async () => {
  const refused = await callTool(client, 'edit_tags', {track_ids: [1], title: 'forget', dry_run: false});
  assert.equal(refused.isError, true);
  stub.reset();
});

const TRACK = {id: 12, title: 'Love Song', artist: 'Alpha', album: 'First Light', albumArtist: 'Alpha', trackNo: 1,
  discNo: null, year: 2001, genres: ['Rock'], composer: null, durationMs: 215999,
  format: {bitsPerSample: 24, sampleRate: 96000}, folder: 'A', fileName: '01.flac', artwork: null,
  tagsIncomplete: false, available: true, favorite: true, size: 1234};
const TRACK_OUT = {album: 'First Light', albumArtist: 'Alpha', artist: 'Alpha', available: true, composer: null,
  discNo: null, favorite: true, file: '01.flac', folder: 'A', genres: ['Rock'], hasCover: false, id: 12,
  quality: '24/96', seconds: 215, tagsIncomplete: false, title: 'Love Song', trackNo: 1, year: 2001};
const ALBUM = {id: 7, title: 'First Light', artist: {id: 3, name: 'Alpha'}, year: 2001, label: 'L', artwork: 'ab12',
  trackCount: 2, durationMs: 61500, maxSampleRate: 44100, maxBitsPerSample: 16};
const ALBUM_OUT = {artist: 'Alpha', artistId: 3, hasCover: true, id: 7, label: 'L', quality: '16/44.1', seconds: 61,
  title: 'First Light', tracks: 2, year: 2001};
const ARTIST = {id: 3, name: 'Alpha', albumCount: 1, trackCount: 2};
const ARTIST_OUT = {albums: 1, id: 3, name: 'Alpha', tracks: 2};

const queries = () => stub.requests.map((r) => [r.method, r.path, r.query]);

test('the client joins paths to the base URL and reports an unreachable server', async () => {
  stub.on('GET /api/playlists', {json: []});
  await callTool(client, 'list_playlists');
  assert.equal(stub.requests[0].rawUrl, '/api/playlists');
  assert.equal(stub.requests[0].agent, undefined, 'no user agent of its own');

  const gone = await connect('http://127.0.0.1:1');
  const result = await callTool(gone, 'list_playlists');
  await gone.close();
  assert.equal(result.isError, true);
  assert.match(result.text, /^cannot reach the Quillet server at http:\/\/127\.0\.0\.1:1 \(.+\)\. Is it running, and is the address right\?$/);
});

test('an answer whose body breaks off gives the client reason alone', async () => {
  // The status line and part of the body arrive, then the connection closes.
  const broken = net.createServer((socket) => {
    socket.once('data', () => {
      socket.end('HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 100\r\n\r\n[1,2');
    });
  });
  await new Promise((resolve) => broken.listen(0, '127.0.0.1', resolve));
  const cut = await connect(`http://127.0.0.1:${broken.address().port}`);
  const result = await callTool(cut, 'list_playlists');
  await cut.close();
  await new Promise((resolve) => broken.close(resolve));
  assert.equal(result.isError, true);
  assert.ok(result.text.length > 0);
  assert.doesNotMatch(result.text, /cannot reach the Quillet server/);
});

test('error statuses carry the server reason or the raw body', async () => {
  const cases = [
    [{status: 404, body: '{"error":"album not found"}'}, 'the server answered 404: album not found'],
    [{status: 400, body: 'Failed to deserialize query string: limit: invalid digit'},
      'the server answered 400: Failed to deserialize query string: limit: invalid digit'],
    [{status: 500, body: ''}, 'the server answered 500: '],
    [{status: 502, body: '{"error":7}'}, 'the server answered 502: {"error":7}'],
  ];
  for (const [reply, message] of cases) {
    stub.on('GET /api/albums/42', reply);
    const result = await callTool(client, 'get_album', {album_id: ' 42 '});
    assert.deepEqual([result.isError, result.text], [true, message]);
  }
  // A 2xx answer that is no JSON is null.
  for (const body of ['', 'not json']) {
    stub.on('GET /api/albums/5/match', {status: 200, body});
    assert.deepEqual(await callTool(client, 'find_album_on_musicbrainz', {album_id: 5}),
      {text: 'null', isError: false, json: null});
  }
});

test('search, lists and albums: one GET each with the right query, compact records back', async () => {
  stub.on('GET /api/search', {json: {tracks: [TRACK], albums: [ALBUM]}});
  const found = await callTool(client, 'search', {query: 'Love', limit: 0});
  assert.deepEqual(found.json, {albums: [ALBUM_OUT], artists: null, tracks: [TRACK_OUT]});
  await callTool(client, 'search', {query: 'Love', limit: 500});
  await callTool(client, 'search', {query: '  '});
  assert.deepEqual((await callTool(client, 'search', {query: ''})).text, '`query` is required');
  assert.deepEqual(queries(), [
    ['GET', '/api/search', [['q', 'Love'], ['limit', '1']]],
    ['GET', '/api/search', [['q', 'Love'], ['limit', '100']]],
    ['GET', '/api/search', [['q', '  '], ['limit', '20']]],
  ]);

  stub.reset();
  stub.on('GET /api/albums', {json: {total: 9, items: [ALBUM]}});
  stub.on('GET /api/tracks', {json: {total: 3, items: [TRACK]}});
  stub.on('GET /api/artists', {json: {total: 1, items: [ARTIST]}});
  assert.deepEqual((await callTool(client, 'list_albums')).json, {albums: [ALBUM_OUT], total: 9});
  assert.deepEqual((await callTool(client, 'list_tracks', {limit: 1000, offset: -5, genre: 'Rock & Roll',
    tags_incomplete: true})).json, {total: 3, tracks: [TRACK_OUT]});
  assert.deepEqual((await callTool(client, 'list_artists')).json, {artists: [ARTIST_OUT], total: 1});
  await callTool(client, 'list_artists', {limit: 2000, sort: 'albums'});
  assert.deepEqual(queries(), [
    ['GET', '/api/albums', [['limit', '50'], ['offset', '0'], ['sort', 'artist']]],
    ['GET', '/api/tracks', [['limit', '200'], ['offset', '0'], ['sort', 'artist'], ['genre', 'Rock & Roll'],
      ['tagsIncomplete', 'true']]],
    ['GET', '/api/artists', [['limit', '100'], ['offset', '0'], ['sort', 'name']]],
    ['GET', '/api/artists', [['limit', '500'], ['offset', '0'], ['sort', 'albums']]],
  ]);

  stub.reset();
  stub.on('GET /api/albums/7', {json: {album: ALBUM, tracks: [TRACK]}});
  stub.on('GET /api/albums/7/similar', {json: [ALBUM]});
  stub.on('GET /api/recommendations', {json: [{title: 'Because you played Alpha', reason: 'r', albums: [ALBUM]},
    {title: 'Empty'}]});
  assert.deepEqual((await callTool(client, 'get_album', {album_id: 7})).json, {album: ALBUM_OUT, tracks: [TRACK_OUT]});
  assert.deepEqual((await callTool(client, 'similar_albums', {album_id: '7'})).json, {albums: [ALBUM_OUT]});
  const rows = await callTool(client, 'get_recommendations', {lang: 'zh-Hant'});
  assert.equal(rows.text, JSON.stringify([{albums: [ALBUM_OUT], reason: 'r', title: 'Because you played Alpha'},
    {albums: [], reason: null, title: 'Empty'}]));
  for (const bad of ['42a', '4.2', 42.5, null]) {
    assert.equal((await callTool(client, 'get_album', {album_id: bad})).text, '`album_id` is required');
  }
  assert.deepEqual(queries(), [
    ['GET', '/api/albums/7', []], ['GET', '/api/albums/7/similar', []], ['GET', '/api/recommendations', []]]);
});

// Answers each tag-edit request with a preview that names the body's dryRun, so that previews
// and writes can be told apart; `changed` makes the next preview differ.
function tagEditServer(route = 'POST /api/tags/edit') {
  const state = {changed: false};
  stub.on(route, (request) => {
    const body = JSON.parse(request.body);
    return {json: {dryRun: body.dryRun, results: [{trackId: 1, title: state.changed ? 'Changed' : 'One',
      status: 'changed', message: null, changes: [{field: 'year', old: null, new: '2001'}]}]}};
  });
  return state;
}
const bodies = () => stub.requests.map((r) => r.body);

test('edit_tags previews first and writes only the same edit, previewed the same again', async () => {
  tagEditServer();
  const preview = await callTool(client, 'edit_tags', {track_ids: [1, '2'], year: 2001, title: ''});
  assert.deepEqual(preview.json, {dryRun: true, results: [{changes: [{field: 'year', new: '2001', old: null},
  ], message: null, status: 'changed', title: 'One', trackId: 1}], summary: '1 would change/changed, 0 unchanged, 0 errors'});
  // The same arguments in another order are the same edit.
  const write = await callTool(client, 'edit_tags', {dry_run: false, title: '', year: 2001, track_ids: [1, 2]});
  assert.equal(write.isError, false);
  assert.equal(write.json.dryRun, false);
  assert.deepEqual(bodies(), [
    '{"dryRun":true,"edit":{"title":"","year":2001},"trackIds":[1,2]}',
    '{"dryRun":true,"edit":{"title":"","year":2001},"trackIds":[1,2]}',
    '{"dryRun":false,"edit":{"title":"","year":2001},"trackIds":[1,2]}',
  ]);
  assert.ok(stub.requests.every((r) => r.type === 'application/json' && r.path === '/api/tags/edit'));

  // The write used the preview up.
  stub.requests = [];
  assert.equal((await callTool(client, 'edit_tags', {track_ids: [1], year: 2001, dry_run: false})).text,
    'preview this exact edit before writing');
  assert.equal(stub.requests.length, 0);
});

test('edit_tags refuses writes that were not previewed as they are', async () => {
  const state = tagEditServer();
  const call = (args) => callTool(client, 'edit_tags', args);
  // Preview A, preview B, write A: refused, and the refusal empties the memory.
  await call({track_ids: [1], year: 2001});
  await call({track_ids: [1], year: 2002});
  assert.equal((await call({track_ids: [1], year: 2001, dry_run: false})).text,
    'edit differs from the preview; preview again');
  assert.equal((await call({track_ids: [1], year: 2002, dry_run: false})).text,
    'preview this exact edit before writing');
  assert.equal(stub.requests.length, 2);

  // The library changed between the preview and the write: nothing is written.
  await call({track_ids: [1], year: 2001});
  state.changed = true;
  assert.equal((await call({track_ids: [1], year: 2001, dry_run: false})).text,
    'preview changed; review the new preview before writing');
  assert.deepEqual(bodies().slice(2).map((b) => JSON.parse(b).dryRun), [true, true]);

  // dry_run as the text "false" is a preview.
  stub.requests = [];
  const preview = await call({track_ids: [1], genres: ['Jazz', 3, null], dry_run: 'false'});
  assert.equal(preview.json.dryRun, true);
  assert.deepEqual(bodies(), ['{"dryRun":true,"edit":{"genres":["Jazz"]},"trackIds":[1]}']);

  // Argument checks come before anything is sent, the track ids first.
  stub.requests = [];
  const failures = [
    [{year: 2001}, '`track_ids` must be a list of track ids'],
    [{track_ids: 'x'}, '`track_ids` must be a list of track ids'],
    [{track_ids: [1, 'x']}, '`track_ids` must contain only numeric ids'],
    [{track_ids: []}, '`track_ids` is empty'],
    [{track_ids: [1]}, 'give at least one field to change (title, artists, album, album_artist, track_no, ' +
      'disc_no, year, genres, label, composers)'],
    [{track_ids: [1], genres: 'Rock', title: 7}, 'give at least one field to change (title, artists, album, ' +
      'album_artist, track_no, disc_no, year, genres, label, composers)'],
  ];
  for (const [args, message] of failures) {
    assert.deepEqual([await call(args)].map((r) => [r.isError, r.text])[0], [true, message]);
  }
  assert.equal(stub.requests.length, 0);
});

// A preview answer that shows nothing to review (no JSON object) must never let a write through.
test('only a JSON object counts as a preview', async () => {
  for (const reply of [{status: 204, body: ''}, {status: 200, body: 'null'}, {json: [1, 2]},
    {status: 200, body: '<html>proxy</html>'}]) {
    stub.reset();
    stub.on('POST /api/tags/edit', reply);
    const preview = await callTool(client, 'edit_tags', {track_ids: [1], year: 2001});
    assert.deepEqual([preview.isError, preview.text], [true, "the server's preview is not a JSON object, so it " +
      'cannot be reviewed; nothing can be written after it'], JSON.stringify(reply));
    const write = await callTool(client, 'edit_tags', {track_ids: [1], year: 2001, dry_run: false});
    assert.equal(write.text, 'preview this exact edit before writing');
    assert.equal(stub.requests.length, 1, 'only the preview was sent');
  }
});

test('set_cover sends a local JPEG or PNG, or a removal, and refuses other files', async () => {
  tagEditServer();
  const jpeg = path.join(scratch, 'cover.jpg');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=16x16',
    '-frames:v', '1', '-y', jpeg]);
  const base64 = fs.readFileSync(jpeg).toString('base64');

  await callTool(client, 'set_cover', {track_ids: [4, 5], image_path: jpeg});
  const written = await callTool(client, 'set_cover', {track_ids: [4, 5], image_path: jpeg, dry_run: false});
  assert.equal(written.isError, false);
  await callTool(client, 'set_cover', {track_ids: [4], remove: true, image_path: path.join(scratch, 'none.jpg')});
  assert.deepEqual(bodies(), [
    `{"coverBase64":"${base64}","dryRun":true,"edit":{},"trackIds":[4,5]}`,
    `{"coverBase64":"${base64}","dryRun":true,"edit":{},"trackIds":[4,5]}`,
    `{"coverBase64":"${base64}","dryRun":false,"edit":{},"trackIds":[4,5]}`,
    '{"dryRun":true,"edit":{},"removeCover":true,"trackIds":[4]}',
  ]);

  // A path can come from text the assistant read: only image files leave the machine.
  stub.requests = [];
  const secret = path.join(scratch, 'secret.txt');
  fs.writeFileSync(secret, 'password=hunter2\n');
  const disguised = path.join(scratch, 'secret.png');
  fs.copyFileSync(secret, disguised);
  const missing = path.join(scratch, 'missing.jpg');
  const big = path.join(scratch, 'big.jpg');
  fs.writeFileSync(big, Buffer.concat([fs.readFileSync(jpeg), Buffer.alloc(16777217)]));
  const failures = [
    [{track_ids: [4], image_path: secret}, `refused ${secret}: only .jpg, .jpeg and .png files are sent as covers`],
    [{track_ids: [4], image_path: disguised}, `refused ${disguised}: it is not a JPEG or PNG image`],
    [{track_ids: [4], image_path: missing}, `cannot read ${missing}: No such file or directory`],
    [{track_ids: [4], image_path: big}, 'the image is 16 MB; the limit is 16 MB'],
    [{track_ids: [4], image_path: '', image_url: 'http://example.com/c.jpg'},
      'remote image URLs are disabled; supply a local image_path'],
    [{track_ids: [4], remove: false}, 'give `image_path` or `remove: true`'],
    [{track_ids: [4], remove: 'true'}, 'give `image_path` or `remove: true`'],
    [{image_path: jpeg}, '`track_ids` must be a list of track ids'],
  ];
  for (const [args, message] of failures) {
    const result = await callTool(client, 'set_cover', args);
    assert.deepEqual([result.isError, result.text], [true, message]);
  }
  assert.equal(stub.requests.length, 0);
});

test('fill_album_from_musicbrainz previews the enrich request and shares the preview memory', async () => {
  tagEditServer('POST /api/albums/9/enrich');
  tagEditServer();
  const fill = (args) => callTool(client, 'fill_album_from_musicbrainz', {album_id: 9, release_id: 'mb-1', ...args});
  assert.equal((await fill({dry_run: false})).text, 'preview this exact edit before writing');
  assert.equal(stub.requests.length, 0);

  await fill({});
  await fill({cover: true, only_missing: true, fields: ['title', 7, 'year']});
  assert.equal((await fill({cover: true, only_missing: true, fields: ['title', 'year'], dry_run: false})).isError,
    false);
  await fill({fields: []});
  assert.deepEqual(bodies(), [
    '{"cover":false,"dryRun":true,"onlyMissing":false,"releaseId":"mb-1"}',
    '{"cover":true,"dryRun":true,"fields":["title","year"],"onlyMissing":true,"releaseId":"mb-1"}',
    '{"cover":true,"dryRun":true,"fields":["title","year"],"onlyMissing":true,"releaseId":"mb-1"}',
    '{"cover":true,"dryRun":false,"fields":["title","year"],"onlyMissing":true,"releaseId":"mb-1"}',
    '{"cover":false,"dryRun":true,"fields":[],"onlyMissing":false,"releaseId":"mb-1"}',
  ]);
  assert.ok(stub.requests.every((r) => r.method === 'POST' && r.path === '/api/albums/9/enrich'));

  // A preview by one tool does not let another one write.
  assert.equal((await callTool(client, 'edit_tags', {track_ids: [1], year: 1, dry_run: false})).text,
    'edit differs from the preview; preview again');
  assert.equal((await callTool(client, 'fill_album_from_musicbrainz', {album_id: 9})).text,
    '`release_id` is required');
  assert.equal((await callTool(client, 'fill_album_from_musicbrainz', {release_id: 'x'})).text,
    '`album_id` is required');

  stub.reset();
  const match = {albumId: 9, fingerprinted: 2, recognized: 1, notes: [], candidates: [{id: 'mb-1', score: 0.93}]};
  stub.on('GET /api/albums/9/match', {json: match});
  assert.deepEqual((await callTool(client, 'find_album_on_musicbrainz', {album_id: 9})).json, match);
});

test('playlists: Favorites is never changed, and ids are checked after the playlist', async () => {
  const lists = [{id: 1, name: 'Favorites', kind: 'favorites', trackCount: 3},
    {id: 2, name: 'Mine', kind: 'manual', trackCount: 1}];
  stub.on('GET /api/playlists', {json: lists});
  stub.on('POST /api/playlists', {status: 201, json: {playlist: {id: 3, name: 'New', kind: 'manual', trackCount: 2},
    tracks: [TRACK, TRACK]}});
  stub.on('POST /api/playlists/2/tracks', {json: {playlist: {id: 2, name: 'Mine', trackCount: 4}, tracks: []}});
  stub.on('PUT /api/playlists/2', {json: {playlist: {id: 2, name: 'Mine', trackCount: 2}, tracks: []}});
  stub.on('GET /api/playlists/1', {json: {playlist: lists[0], tracks: [TRACK]}});

  assert.deepEqual((await callTool(client, 'list_playlists')).json, lists);
  assert.deepEqual((await callTool(client, 'get_playlist', {playlist_id: 1})).json,
    {playlist: lists[0], tracks: [TRACK_OUT]});
  assert.deepEqual((await callTool(client, 'create_playlist', {name: 'New', track_ids: [5, 999, 5]})).json,
    {name: 'New', note: 'skipped = ids that are not tracks in the library', playlistId: 3, skipped: 1, tracks: 2});
  assert.deepEqual((await callTool(client, 'add_to_playlist', {playlist_id: 2, track_ids: [7, '8']})).json,
    {playlist: 'Mine', tracks: 4});
  assert.deepEqual((await callTool(client, 'set_playlist_tracks', {playlist_id: '2', track_ids: [8, 7]})).json,
    {playlist: 'Mine', tracks: 2});
  assert.deepEqual(stub.requests.filter((r) => r.method !== 'GET').map((r) => [r.method, r.path, r.body]), [
    ['POST', '/api/playlists', '{"name":"New","trackIds":[5,999,5]}'],
    ['POST', '/api/playlists/2/tracks', '{"trackIds":[7,8]}'],
    ['PUT', '/api/playlists/2', '{"trackIds":[8,7]}'],
  ]);

  stub.requests = [];
  const favorites = "Favorites is the user's own list; it is not changed through this server. " +
    'Create a new playlist instead.';
  const failures = [
    ['add_to_playlist', {playlist_id: 1, track_ids: 'bad'}, favorites, 1],
    ['set_playlist_tracks', {playlist_id: 1, track_ids: [1]}, favorites, 1],
    ['set_playlist_tracks', {playlist_id: 9, track_ids: [1]}, 'playlist 9 does not exist', 1],
    ['add_to_playlist', {playlist_id: 2, track_ids: []}, '`track_ids` is empty', 1],
    ['add_to_playlist', {track_ids: [1]}, '`playlist_id` is required', 0],
    ['create_playlist', {name: '', track_ids: [1]}, '`name` is required', 0],
    ['create_playlist', {name: 'X', track_ids: []}, '`track_ids` is empty', 0],
    ['get_playlist', {}, '`playlist_id` is required', 0],
  ];
  for (const [tool, args, message, gets] of failures) {
    stub.requests = [];
    const result = await callTool(client, tool, args);
    assert.deepEqual([result.isError, result.text], [true, message], tool);
    assert.deepEqual(stub.requests.map((r) => `${r.method} ${r.path}`), Array(gets).fill('GET /api/playlists'));
  }

  stub.on('GET /api/playlists', {json: {playlists: lists}});
  assert.equal((await callTool(client, 'list_playlists')).text, '[]');
});

test('undo_tag_edit posts {} and returns the restored track', async () => {
  stub.on('POST /api/tracks/12/tags/undo', {json: TRACK});
  assert.deepEqual((await callTool(client, 'undo_tag_edit', {track_id: 12})).json, {restored: TRACK_OUT});
  assert.deepEqual(stub.requests.map((r) => [r.method, r.path, r.body, r.type]),
    [['POST', '/api/tracks/12/tags/undo', '{}', 'application/json']]);
  stub.on('POST /api/tracks/12/tags/undo', {status: 409, json: {error: 'no earlier tags are kept for this track'}});
  assert.equal((await callTool(client, 'undo_tag_edit', {track_id: 12})).text,
    'the server answered 409: no earlier tags are kept for this track');
  assert.equal((await callTool(client, 'undo_tag_edit', {})).text, '`track_id` is required');
});

function overviewServer({genres = [], composerStatus = 200, info = null, playlists = null} = {}) {
  stub.on('GET /api/info', info ?? {json: {name: 'Home', version: '0.2.1', mode: 'nas', trackCount: 40,
    albumCount: 4, sources: [{root: '/music', online: true, writable: false, extra: 1}]}});
  stub.on('GET /api/genres', {json: genres});
  stub.on('GET /api/tracks', (request) => {
    const filter = request.query[1][1];
    if (filter === 'composer' && composerStatus !== 200) return {status: composerStatus, body: 'bad missing'};
    return {json: {total: filter.length, items: []}};
  });
  stub.on('GET /api/playlists', playlists ?? {json: [{id: 1, name: 'Favorites', kind: 'favorites', trackCount: 0,
    extra: true}]});
}

test('library_overview makes its ten requests and summarises them', async () => {
  overviewServer({genres: [{name: 'Jazz', trackCount: 3, albumCount: 1}, {name: 'Rock', trackCount: 5, albumCount: 2}],
    composerStatus: 400});
  const result = await callTool(client, 'library_overview');
  assert.equal(result.text, JSON.stringify({
    albums: 4,
    folders: [{online: true, root: '/music', writable: false}],
    genres: [{albums: 2, name: 'Rock', tracks: 5}, {albums: 1, name: 'Jazz', tracks: 3}],
    playlists: [{id: 1, kind: 'favorites', name: 'Favorites', tracks: 0}],
    server: {mode: 'nas', name: 'Home', version: '0.2.1'},
    tip: 'folders[].writable=false means tag and cover edits cannot be written there.',
    tracks: 40,
    tracksMissing: {artwork: 7, composer: null, genre: 5, 'incompleteTags (title, artist or album)': 4, label: 5,
      trackNo: 7, year: 4},
  }));
  assert.deepEqual(queries(), [
    ['GET', '/api/info', []], ['GET', '/api/genres', []],
    ...['artwork', 'year', 'genre', 'label', 'composer', 'trackNo'].map((kind) =>
      ['GET', '/api/tracks', [['limit', '1'], ['missing', kind]]]),
    ['GET', '/api/tracks', [['limit', '1'], ['tagsIncomplete', 'true']]],
    ['GET', '/api/playlists', []],
  ]);
});

test('library_overview keeps the 40 largest genres and fails only on info, genres or playlists', async () => {
  // 45 genres by name; the counts repeat so that the name order decides among equals.
  const genres = Array.from({length: 45}, (_, i) => ({name: `G${String(i).padStart(2, '0')}`,
    trackCount: i % 5 === 0 ? 'many' : i % 3, albumCount: 1}));
  overviewServer({genres, info: {json: {name: 'Home'}}});
  const result = (await callTool(client, 'library_overview')).json;
  const expected = genres.map((g) => ({...g, sortKey: typeof g.trackCount === 'number' ? g.trackCount : 0}))
    .sort((a, b) => b.sortKey - a.sortKey).slice(0, 40).map((g) => g.name);
  assert.deepEqual(result.genres.map((g) => g.name), expected);
  assert.equal(result.folders, null);
  assert.equal(result.tracks, null);

  stub.reset();
  overviewServer({info: {json: {sources: []}}});
  assert.deepEqual((await callTool(client, 'library_overview')).json.folders, []);
  assert.deepEqual((await callTool(client, 'library_overview')).json.genres, []);

  stub.reset();
  overviewServer({info: {status: 500, body: '{"error":"database error"}'}});
  assert.equal((await callTool(client, 'library_overview')).text, 'the server answered 500: database error');
  assert.equal(stub.requests.length, 1);

  stub.reset();
  overviewServer({playlists: {status: 500, body: '{"error":"database error"}'}});
  assert.equal((await callTool(client, 'library_overview')).text, 'the server answered 500: database error');
  assert.equal(stub.requests.length, 10);
});
