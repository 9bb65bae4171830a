// Drives the agent server at MCP_URL with the official client over the streamable HTTP transport,
// configured with the access token of MCP_TOKEN as agents are: the handshake, the tool list, then
// one task through its whole life. A client without the token is turned away.
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const url = process.env.MCP_URL;
const token = process.env.MCP_TOKEN;
assert.ok(url, "MCP_URL names the server");
assert.ok(token, "MCP_TOKEN holds the access token");

const stranger = new Client({ name: "quarn-e2e-stranger", version: "1.0.0" });
await assert.rejects(stranger.connect(new StreamableHTTPClientTransport(new URL(url))), (error) => error.code === 401);

const client = new Client({ name: "quarn-e2e", version: "1.0.0" });
await client.connect(new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
}));
assert.equal(client.getServerVersion()?.name, "quarn-tasks");
assert.deepEqual(client.getServerCapabilities()?.tools, { listChanged: false });

const { tools } = await client.listTools();
assert.deepEqual(
  tools.map((tool) => tool.name),
  ["list_tasks", "list_backlog", "create_task", "schedule_task",
   "complete_task", "reopen_task", "unschedule_task", "delete_task"],
);

// A tool's answer is one text item holding compact JSON; failures come back flagged, not thrown.
async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content.length, 1, `${name}: one content item`);
  assert.equal(result.content[0].type, "text");
  return { failed: result.isError === true, text: result.content[0].text };
}
async function ok(name, args) {
  const { failed, text } = await call(name, args);
  assert.ok(!failed, `${name} failed: ${text}`);
  return JSON.parse(text);
}

const { task: backlog } = await ok("create_task", { title: "Write the e2e report", estimated_duration_minutes: 45 });
assert.equal(backlog.status, "backlog");
assert.equal(backlog.estimated_duration_minutes, 45);

// A backlog task is planned as a copy; without an end the estimate gives the length.
const { task: planned } = await ok("schedule_task", { task_id: backlog.id, start: "2030-06-20T10:00:00" });
assert.notEqual(planned.id, backlog.id);
assert.equal(planned.status, "scheduled");
assert.equal(planned.source_task_id, backlog.id);
assert.equal(planned.scheduled_start, "2030-06-20T10:00:00.000");
assert.equal(planned.scheduled_end, "2030-06-20T10:45:00.000");

const day = await ok("list_tasks", { date: "2030-06-20" });
assert.equal(day.date, "2030-06-20");
assert.deepEqual(day.tasks.map((task) => task.id), [planned.id]);

const { task: completed } = await ok("complete_task", { task_id: planned.id });
assert.equal(completed.status, "completed");
assert.ok(completed.completed_at, "a completion time");

const { task: reopened } = await ok("reopen_task", { task_id: planned.id });
assert.equal(reopened.status, "scheduled");
assert.equal(reopened.completed_at, undefined);
assert.equal(reopened.scheduled_start, planned.scheduled_start);

const { task: unscheduled } = await ok("unschedule_task", { task_id: planned.id });
assert.equal(unscheduled.status, "backlog");
assert.equal(unscheduled.scheduled_start, undefined);
assert.equal(unscheduled.scheduled_end, undefined);

assert.deepEqual(await ok("delete_task", { task_id: planned.id }), { deleted: true, task_id: planned.id });
const again = await call("delete_task", { task_id: planned.id });
assert.deepEqual(again, { failed: true, text: `No task found with id "${planned.id}".` });

const { tasks: backlogNow } = await ok("list_backlog", {});
assert.deepEqual(backlogNow.map((task) => task.id), [backlog.id]);
assert.equal((await ok("list_tasks", { date: "2030-06-20" })).tasks.length, 0);

// A malformed call is a protocol error, which the client throws.
await assert.rejects(client.callTool({ name: "complete_task", arguments: {} }), /this tool requires a task_id/);

await client.close();
console.log("MCP SDK client: all steps passed");
