// quillet-mcp through the official MCP client against a real quillet-server on 127.0.0.1 over a
// small library of real FLAC files; writes are checked with metaflac.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {promisify} from 'node:util';
import {after, before, test} from 'node:test';

import {callTool, connect, SERVER_BIN} from './fixtures.mjs';
import {freePort, Server} from './server_fixtures.mjs';

const run = promisify(execFile);

let root;
let music;
let server;
let client;

async function flacFile(file, frequency, tags) {
  const wav = `${file}.wav`;
  await run('sox', ['-n', '-r', '44100', '-b', '16', '-c', '2', wav, 'synth', '1', 'sine', String(frequency)]);
  await run('flac', ['--silent', '--force', '-o', file, wav]);
  fs.rmSync(wav);
  await run('metaflac', ['--remove-all-tags', ...Object.entries(tags).map(([k, v]) => `--set-tag=${k}=${v}`), file]);
}

async function tag(file, name) {
  const {stdout} = await run('metaflac', [`--show-tag=${name}`, file]);
  return stdout.trim();
}

// Two albums: "First Light" (two tracks, year 2001, Rock) and "Second Dawn" (one track, no year).
before(async () => {
  assert.ok(SERVER_BIN, 'QUILLET_SERVER_BIN names the quillet-server binary');
  const tmp = process.env.QUILLET_TEST_TMP || os.tmpdir();
  fs.mkdirSync(tmp, {recursive: true});
  root = fs.mkdtempSync(path.join(tmp, 'mcp-library-'));
  music = path.join(root, 'music');
  fs.mkdirSync(path.join(music, 'A'), {recursive: true});
  fs.mkdirSync(path.join(music, 'B'), {recursive: true});
  const first = {ALBUM: 'First Light', ALBUMARTIST: 'Alpha', ARTIST: 'Alpha', DATE: '2001', GENRE: 'Rock'};
  await Promise.all([
    flacFile(path.join(music, 'A', '01.flac'), 440, {...first, TITLE: 'Love Song', TRACKNUMBER: '1'}),
    flacFile(path.join(music, 'A', '02.flac'), 550, {...first, TITLE: 'Night River', TRACKNUMBER: '2'}),
    flacFile(path.join(music, 'B', '01.flac'), 660, {ALBUM: 'Second Dawn', ARTIST: 'Gamma', TITLE: 'Blue Moon',
      TRACKNUMBER: '1', GENRE: 'Jazz'}),
  ]);
  server = new Server({bin: SERVER_BIN, music, data: path.join(root, 'data'), port: await freePort(),
    name: 'MCP Test', log: path.join(root, 'server.log')});
  await server.start();
  await server.scanned();
  client = await connect(server.base);
});

after(async () => {
  if (client) await client.close();
  if (server) await server.stop();
  if (root) fs.rmSync(root, {recursive: true, force: true});
});

const trackId = async (title) =>
  (await callTool(client, 'search', {query: title})).json.tracks.find((t) => t.title === title).id;

test('the client sees the catalogue and the prompts', async () => {
  const {tools} = await client.listTools();
  assert.equal(tools.length, 18);
  assert.equal(tools[0].name, 'library_overview');
  assert.deepEqual(tools.find((t) => t.name === 'edit_tags').inputSchema.properties.dry_run,
    {default: true, description: 'true (default) only previews what would change. Set false to write into the ' +
      'files, after the user has seen the preview.', type: 'boolean'});
  const {prompts} = await client.listPrompts();
  assert.deepEqual(prompts.map((p) => p.name), ['complete_missing_metadata', 'organize_into_playlists']);
  const expanded = await client.getPrompt({name: 'complete_missing_metadata', arguments: {scope: 'Alpha'}});
  assert.equal(expanded.messages[0].content.text.split('\n')[0],
    'Complete the missing music data for Alpha in my Quillet library.');
  await assert.rejects(client.getPrompt({name: 'Complete_missing_metadata'}), /unknown prompt: Complete_missing_metadata/);
});

test('library_overview, search, lists and albums read the real library', async () => {
  const overview = (await callTool(client, 'library_overview')).json;
  assert.equal(overview.tracks, 3);
  assert.equal(overview.albums, 2);
  assert.deepEqual(overview.server, {mode: 'local', name: 'MCP Test', version: '0.2.1'});
  assert.deepEqual(overview.folders, [{online: true, root: music, writable: true}]);
  assert.deepEqual(overview.genres.map((g) => [g.name, g.tracks]), [['Rock', 2], ['Jazz', 1]]);
  assert.equal(overview.tracksMissing.year, 1);
  assert.equal(overview.tracksMissing.artwork, 3);
  assert.equal(overview.tracksMissing['incompleteTags (title, artist or album)'], 0);
  assert.deepEqual(overview.playlists.map((p) => p.kind), ['favorites']);

  const found = (await callTool(client, 'search', {query: 'Love'})).json;
  assert.equal(found.tracks.length, 1);
  const love = found.tracks[0];
  assert.deepEqual({...love, id: 0}, {album: 'First Light', albumArtist: 'Alpha', artist: 'Alpha', available: true,
    composer: null, discNo: null, favorite: false, file: '01.flac', folder: 'A', genres: ['Rock'], hasCover: false,
    id: 0, quality: '16/44.1', seconds: 1, tagsIncomplete: false, title: 'Love Song', trackNo: 1, year: 2001});

  const noYear = (await callTool(client, 'list_tracks', {missing: 'year'})).json;
  assert.deepEqual([noYear.total, noYear.tracks.map((t) => t.title)], [1, ['Blue Moon']]);
  const albums = (await callTool(client, 'list_albums', {sort: 'title', order: 'desc', limit: 1})).json;
  assert.deepEqual([albums.total, albums.albums.map((a) => a.title)], [2, ['Second Dawn']]);
  const album = (await callTool(client, 'get_album', {album_id: albums.albums[0].id})).json;
  assert.deepEqual(album.tracks.map((t) => t.title), ['Blue Moon']);
  assert.deepEqual(album.album.quality, '16/44.1');

  assert.equal((await callTool(client, 'get_album', {album_id: 999999})).text,
    'the server answered 404: album not found');
  const artists = (await callTool(client, 'list_artists')).json;
  assert.deepEqual(artists.artists.map((a) => a.name).sort(), ['Alpha', 'Gamma']);
});

test('playlists are created and changed, never Favorites', async () => {
  const love = await trackId('Love Song');
  const moon = await trackId('Blue Moon');
  const created = (await callTool(client, 'create_playlist', {name: 'Evening', track_ids: [love, 987654, moon]})).json;
  assert.deepEqual({...created, playlistId: 0}, {name: 'Evening', note: 'skipped = ids that are not tracks in the library',
    playlistId: 0, skipped: 1, tracks: 2});
  assert.deepEqual((await callTool(client, 'set_playlist_tracks', {playlist_id: created.playlistId,
    track_ids: [moon]})).json, {playlist: 'Evening', tracks: 1});
  assert.deepEqual((await callTool(client, 'add_to_playlist', {playlist_id: created.playlistId,
    track_ids: [love]})).json, {playlist: 'Evening', tracks: 2});
  const evening = (await callTool(client, 'get_playlist', {playlist_id: created.playlistId})).json;
  assert.deepEqual(evening.tracks.map((t) => t.title), ['Blue Moon', 'Love Song']);

  const favorites = (await callTool(client, 'list_playlists')).json.find((p) => p.kind === 'favorites');
  const refused = await callTool(client, 'add_to_playlist', {playlist_id: favorites.id, track_ids: [love]});
  assert.equal(refused.text, "Favorites is the user's own list; it is not changed through this server. " +
    'Create a new playlist instead.');
  assert.equal((await callTool(client, 'get_playlist', {playlist_id: favorites.id})).json.tracks.length, 0);
});

test('edit_tags previews, writes after the same preview, and undo_tag_edit restores', async () => {
  const moon = await trackId('Blue Moon');
  const file = path.join(music, 'B', '01.flac');
  const write = {track_ids: [moon], year: 1999, genres: ['Jazz', 'Soul'], dry_run: false};
  assert.equal((await callTool(client, 'edit_tags', write)).text, 'preview this exact edit before writing');

  const preview = (await callTool(client, 'edit_tags', {track_ids: [moon], year: 1999, genres: ['Jazz', 'Soul']})).json;
  assert.equal(preview.dryRun, true);
  assert.equal(preview.summary, '1 would change/changed, 0 unchanged, 0 errors');
  assert.deepEqual(preview.results[0].changes.map((c) => c.field).sort(), ['genres', 'year']);
  assert.equal(await tag(file, 'DATE'), '', 'a preview writes nothing');

  const written = (await callTool(client, 'edit_tags', write)).json;
  assert.equal(written.dryRun, false);
  assert.equal(written.summary, '1 would change/changed, 0 unchanged, 0 errors');
  assert.equal(await tag(file, 'DATE'), 'DATE=1999');
  assert.equal(await tag(file, 'GENRE'), 'GENRE=Jazz\nGENRE=Soul');
  await run('flac', ['--test', '--silent', file]);

  const restored = (await callTool(client, 'undo_tag_edit', {track_id: moon})).json.restored;
  assert.deepEqual([restored.id, restored.title], [moon, 'Blue Moon']);
  assert.equal(await tag(file, 'DATE'), '');
  assert.match((await callTool(client, 'undo_tag_edit', {track_id: moon})).text, /^the server answered 409: /);
});

test('set_cover writes a real JPEG as the front cover and refuses other files', async () => {
  const love = await trackId('Love Song');
  const file = path.join(music, 'A', '01.flac');
  const jpeg = path.join(root, 'front.jpg');
  await run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=blue:s=64x64',
    '-frames:v', '1', '-y', jpeg]);
  const args = {track_ids: [love], image_path: jpeg};
  assert.equal((await callTool(client, 'set_cover', args)).json.summary, '1 would change/changed, 0 unchanged, 0 errors');
  assert.equal((await callTool(client, 'set_cover', {...args, dry_run: false})).json.dryRun, false);
  const {stdout} = await run('metaflac', ['--list', '--block-type=PICTURE', file]);
  assert.match(stdout, /type: 3 \(Cover \(front\)\)/);
  assert.match(stdout, /MIME type: image\/jpeg/);
  assert.equal((await callTool(client, 'get_album', {album_id: (await callTool(client, 'list_albums',
    {sort: 'title'})).json.albums[0].id})).json.tracks.find((t) => t.id === love).hasCover, true);

  const log = path.join(root, 'server.log');
  const refused = await callTool(client, 'set_cover', {track_ids: [love], image_path: log});
  assert.equal(refused.text, `refused ${log}: only .jpg, .jpeg and .png files are sent as covers`);
});
