// Test support: the quillet-mcp binary through raw pipes or the official MCP client, and a
// recording HTTP stub of the library server on 127.0.0.1.
import {spawn} from 'node:child_process';
import http from 'node:http';

import {Client} from '@modelcontextprotocol/sdk/client/index.js';
import {StdioClientTransport} from '@modelcontextprotocol/sdk/client/stdio.js';

export const MCP_BIN = process.env.QUILLET_MCP_BIN;
export const SERVER_BIN = process.env.QUILLET_SERVER_BIN;

// Runs quillet-mcp with `input` (a string or bytes) on standard input, then closes it; resolves
// with the exact bytes of standard output and standard error and the exit status.
export function runRaw(input, {args = [], env = {}} = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(MCP_BIN, args, {env: {PATH: process.env.PATH, ...env}});
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (code) => resolve({
      stdout: Buffer.concat(out).toString('utf8'), stdoutBytes: Buffer.concat(out),
      stderr: Buffer.concat(err).toString('utf8'), code}));
    child.stdin.on('error', () => {});  // a program that exits early closes its end
    child.stdin.end(input);
  });
}

// A JSON-RPC request line.
export const line = (message) => JSON.stringify(message) + '\n';

// The official MCP client connected to quillet-mcp, which talks to the server at `serverUrl`.
export async function connect(serverUrl) {
  const transport = new StdioClientTransport({command: MCP_BIN, args: ['--server', serverUrl],
    stderr: 'pipe'});
  const client = new Client({name: 'quillet-mcp-test', version: '1.0.0'});
  await client.connect(transport);
  return client;
}

// Calls a tool; answers {text, isError, json} where json is the text parsed when it parses.
export async function callTool(client, name, args = {}) {
  const result = await client.callTool({name, arguments: args});
  const text = result.content[0].text;
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return {text, isError: result.isError, json};
}

// A stand-in for the library server: records every request ({method, path, query: [[k, v]...],
// type, body}) and answers from `routes` ("GET /api/info" -> reply or function(request) ->
// reply), where a reply is {status, body} with a string body, or {json} for 200 with that JSON.
// Unknown routes answer 404 {"error": "no stub for ..."}.
export class Stub {
  constructor() {
    this.requests = [];
    this.routes = new Map();
  }

  async start() {
    this.server = http.createServer((req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const url = new URL(req.url, 'http://stub');
        const request = {method: req.method, path: url.pathname, rawUrl: req.url,
          query: [...url.searchParams.entries()], type: req.headers['content-type'],
          agent: req.headers['user-agent'], body: Buffer.concat(chunks).toString('utf8')};
        this.requests.push(request);
        let reply = this.routes.get(`${req.method} ${url.pathname}`);
        if (typeof reply === 'function') reply = reply(request);
        if (!reply) reply = {status: 404, body: JSON.stringify({error: `no stub for ${req.method} ${url.pathname}`})};
        const status = reply.status ?? 200;
        const body = 'json' in reply ? JSON.stringify(reply.json) : (reply.body ?? '');
        res.writeHead(status, {'content-type': 'application/json'});
        res.end(body);
      });
    });
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.url = `http://127.0.0.1:${this.server.address().port}`;
    return this;
  }

  // Forgets the recorded requests and the routes.
  reset() {
    this.requests = [];
    this.routes = new Map();
  }

  on(route, reply) {
    this.routes.set(route, reply);
  }

  async stop() {
    await new Promise((resolve) => this.server.close(resolve));
  }
}
