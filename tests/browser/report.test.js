// report.test.js - the page `run --output DIR --report` writes, opened in headless Chromium as a
// person opens it (from a file) and read through the elements its contract names: it agrees
// with --json message by message and in the summary, its segment maps with inspect's tables,
// its filters and search show what they claim, it fetches and names nothing outside itself,
// and the keyboard reaches every control. REPORT_SCALE=1 runs the 100,000-message batch alone.
"use strict";
const {test, before, after} = require("node:test");
const assert = require("node:assert/strict");
const {spawnSync} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {chromium} = require("playwright-core");
const {GENERATED_ARGS, writeUnload} = require("./generate-unload.js");

const TOOL = process.env.REPORT_TOOL;
const PLUGIN = process.env.REPORT_PLUGIN;
const SAMPLES = process.env.REPORT_SAMPLES;
const SCREENSHOT = process.env.REPORT_SCREENSHOT;
const SCALE = process.env.REPORT_SCALE === "1";
const SCALE_MESSAGES = 100000;
const READY_MS = 60000;  // the longest a page may take to render

// The flags without which this machine's closed network refuses Chromium's own connections.
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                       "--no-first-run", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync"];

const work = fs.mkdtempSync(path.join(os.tmpdir(), "ostrevel-report-"));
let context;

before(async () => {
  context = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS,
    viewport: {width: 1280, height: 900}});
});
after(async () => {
  if (context) await context.close();
  fs.rmSync(work, {recursive: true, force: true});
});

function host(args, options = {}) {
  const result = spawnSync(TOOL, args, {encoding: "utf8", maxBuffer: 1 << 30, ...options});
  assert.ok(result.status === 0 || result.status === 1,
            "ostrevel-host " + args.join(" ") + " ended " + result.status + ": " + result.stderr);
  return result;
}

// One run with --report into a new folder, and its --json lines.
let runs = 0;
function reportAndJson(name, args, cwd) {
  const dir = path.join(work, name + "-" + ++runs);
  const lines = host(["run", "--plugin", PLUGIN, ...args, "--output", dir, "--report", "--json"],
                     {cwd}).stdout.trim().split("\n").map((line) => JSON.parse(line));
  return {page: path.join(dir, "report.html"), dir, messages: lines.slice(0, -1),
          summary: lines[lines.length - 1].summary};
}

// Opens a page from its file; the requests it makes are kept.
async function open(file, hash = "") {
  const page = await context.newPage();
  page.requests = [];
  page.on("request", (request) => page.requests.push(request.url()));
  await page.goto("file://" + file + hash);
  await page.waitForSelector("body[data-ready=true]", {timeout: READY_MS});
  return page;
}

const rowsOf = (page) => page.$$eval("tr[data-message]", (rows) => rows.map((row) => ({
  message: Number(row.dataset.message), input: row.dataset.input,
  terminal: row.dataset.terminal, reason: row.dataset.reason})));
const summaryOf = (page) => page.$eval("#summary", (box) => ({
  messages: Number(box.dataset.messages), out: Number(box.dataset.out),
  failure: Number(box.dataset.failure), nowhere: Number(box.dataset.nowhere)}));
// Waits for message N's detail.
const opened = (page, n) => page.waitForFunction((title) => {
  const heading = document.getElementById("detail-title");
  return heading !== null && heading.textContent.startsWith(title);
}, "Message " + n + ":");
const segmentsOf = (page) => page.$$eval("#detail [data-segment]", (blocks) => blocks.map(
  (block) => [Number(block.dataset.offset), Number(block.dataset.ll)]));

function assertAgrees(rows, summary, run) {
  assert.deepEqual(summary, {messages: run.summary.messages,
                             out: run.summary.converted + run.summary.unchanged,
                             failure: run.summary.failure, nowhere: run.summary.nowhere});
  assert.deepEqual(rows, run.messages.map((m, i) => ({
    message: i + 1, input: m.input, terminal: m.terminal ?? "", reason: m.reason.code})));
}

// inspect's table of one body: the offset and LL of each segment.
function inspectTable(file) {
  const out = spawnSync(TOOL, ["inspect", file], {encoding: "utf8"}).stdout;
  return [...out.matchAll(/^\s*(\d+)\s+(\d+)\s+[0-9A-F]{2} [0-9A-F]{2}\s+\d+/gm)]
    .map((m) => [Number(m[1]), Number(m[2])]);
}


const samples = () => reportAndJson("samples", ["--unload", "--direction", "FROMIMS",
  "--max-size", "32767", "ims-replies.unload", "ims-requests.unload"], SAMPLES);

test("the samples' pages agree with --json, message by message and in the summary",
     {skip: SCALE}, async () => {
  const cases = [
    ["unload", samples()],
    ["strip", reportAndJson("strip", ["--direction", "FROMIMS", "--max-size", "32767",
                                      "--manifest", "from-ims.manifest"], SAMPLES)],
    ["wrap", reportAndJson("wrap", ["--msgtypes", "ANY", "--direction", "TOIMS", "--max-size",
                                    "32767", "--manifest", "to-ims.manifest"], SAMPLES)]];
  for (const [name, run] of cases) {
    const page = await open(run.page);
    assert.ok(run.messages.length > 0, name);
    assertAgrees(await rowsOf(page), await summaryOf(page), run);
    await page.close();
  }
});

test("the page's counts are in the table's own words", {skip: SCALE}, async () => {
  const args = ["--unload", "--direction", "FROMIMS", "--max-size", "32767", "ims-replies.unload",
                "ims-requests.unload"];
  const table = host(["run", "--plugin", PLUGIN, ...args], {cwd: SAMPLES}).stdout.trim().split("\n");
  const summary = table.slice(table.findIndex((line) => /^\d+ messages?: /.test(line)));
  const page = await open(samples().page);
  const words = await page.evaluate(() => [
    document.getElementById("summary-line").textContent,
    ...[...document.querySelectorAll(".route-group")].map((group) =>
      group.querySelector("h3").textContent + " " +
      [...group.querySelectorAll(".bar-row")].map((bar) => bar.textContent).join(", "))]);
  assert.deepEqual(words, summary);
  await page.close();
});

test("a segment map is inspect's table, and a broken prefix is drawn where it breaks",
     {skip: SCALE}, async () => {
  const run = samples();
  const page = await open(run.page, "#message-1");
  // The first reply: two segments, at 0 and 23, of LL 23 and 20.
  assert.deepEqual(await segmentsOf(page), [[0, 23], [23, 20]]);
  const perFile = [["ims-replies.unload", 0], ["ims-requests.unload", 4]];
  let compared = 0;
  for (const [file, before] of perFile) {
    const tablesOf = spawnSync(TOOL, ["inspect", "--unload", path.join(SAMPLES, file)],
                               {encoding: "utf8"}).stdout.split(/\n(?=message \d+ )/);
    for (const block of tablesOf) {
      const place = /^message (\d+) /.exec(block);
      if (!place || !/^\s+offset\s+LL/m.test(block)) continue;  // not IMS: no map
      const segments = [...block.matchAll(/^\s*(\d+)\s+(\d+)\s+[0-9A-F]{2} [0-9A-F]{2}\s+\d+/gm)]
        .map((m) => [Number(m[1]), Number(m[2])]);
      const broken = /^invalid at offset (\d+)/m.exec(block);
      await page.evaluate((n) => { location.hash = "#message-" + n; }, before + Number(place[1]));
      await opened(page, before + Number(place[1]));
      assert.deepEqual(await segmentsOf(page), segments, file + " message " + place[1]);
      const drawn = await page.$$eval("#detail [data-broken-offset]",
                                      (blocks) => blocks.map((b) => Number(b.dataset.brokenOffset)));
      assert.deepEqual(drawn, broken ? [Number(broken[1])] : [], file + " message " + place[1]);
      if (broken) {
        const note = await page.$eval("#detail .broken-note", (p) => p.textContent);
        assert.match(note, /segment runs past the end of the body/);
      }
      compared++;
    }
  }
  assert.equal(compared, 5);  // every IMS message of the two samples
  // A wrap's map is the one segment of the body the node sent, as inspect reads that file.
  const wrap = reportAndJson("wrap-map", ["--msgtypes", "ANY", "--direction", "TOIMS",
                                          "--max-size", "32767", "--manifest", "to-ims.manifest"],
                             SAMPLES);
  const wrapped = await open(wrap.page, "#message-1");
  assert.deepEqual(await segmentsOf(wrapped),
                   inspectTable(path.join(wrap.dir, "out", "order.txt")));
  await page.evaluate(() => { location.hash = "#message-1"; });
  await opened(page, 1);
  await page.screenshot({path: SCREENSHOT, fullPage: true});
  await wrapped.close();
  await page.close();
});

test("the filters and the search show what they claim", {skip: SCALE}, async () => {
  const file = path.join(work, "batch.unload");
  writeUnload(file, 300);
  const run = reportAndJson("batch", [...GENERATED_ARGS, file]);
  const page = await open(run.page);
  assertAgrees(await rowsOf(page), await summaryOf(page), run);  // a few hundred: all drawn
  const expect = (keep) => run.messages.map((m, i) => [i + 1, m]).filter(([, m]) => keep(m))
    .map(([n]) => n);
  const shown = async () => (await rowsOf(page)).map((row) => row.message);
  await page.selectOption("#route-filter", "failure");
  assert.deepEqual(await shown(), expect((m) => m.terminal === "failure"));
  await page.selectOption("#reason-filter", "over-max-size");
  assert.deepEqual(await shown(), expect((m) => m.reason.code === "over-max-size"));
  assert.ok((await shown()).length > 0);
  await page.selectOption("#route-filter", "");
  await page.selectOption("#reason-filter", "");
  const msgId = run.messages[136].msgId;
  await page.fill("#search", msgId.slice(-6).toLowerCase());
  assert.deepEqual(await shown(), [137]);
  await page.fill("#search", "batch.unload#12");
  assert.deepEqual(await shown(), expect((m) => m.input.includes("batch.unload#12")));
  await page.fill("#search", "");
  // A bar shows its route and reason.
  await page.click('button.bar-row[data-route="out"][data-reason="forwarded-not-ims"]');
  assert.deepEqual(await shown(), expect((m) => m.reason.code === "forwarded-not-ims"));
  // A capped map says how many segments it leaves out.
  await page.evaluate(() => { location.hash = "#message-3"; });
  await page.waitForSelector("#detail .more");
  assert.equal((await segmentsOf(page)).length, 32);
  assert.match(await page.$eval("#detail .more", (e) => e.textContent), /\+8 more segments/);
  await page.close();
});

test("the page fetches nothing and names nothing outside itself", {skip: SCALE}, async () => {
  const run = samples();
  const html = fs.readFileSync(run.page, "utf8");
  assert.doesNotMatch(html, /\b(src|href)\s*=/i);
  assert.doesNotMatch(html, /(https?:)?\/\/[a-z0-9.-]+\.[a-z]{2,}\//i);
  const page = await open(run.page, "#message-1");
  assert.deepEqual(await page.$$eval("[src], [href], link, iframe, object, embed",
                                     (found) => found.map((e) => e.outerHTML)), []);
  assert.deepEqual(page.requests, ["file://" + run.page]);
  await page.close();
});

test("the keyboard reaches every control, in order, and Enter opens a row", {skip: SCALE},
     async () => {
  const run = samples();
  const page = await open(run.page);
  const controls = await page.$$eval(
    "select, input, button, tr[tabindex]",
    (found) => found.map((e) => e.id || e.dataset.message || e.dataset.reason));
  const reached = [];
  for (let k = 0; k < controls.length + 5; k++) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => {
      const e = document.activeElement;
      return e.id || e.dataset.message || e.dataset.reason || e.tagName;
    }));
  }
  const order = reached.filter((id) => controls.includes(id));
  // In the page's order, top to bottom: the bars, the filters, the rows.
  assert.deepEqual(order.slice(0, controls.length), controls);
  await page.focus('tr[data-message="1"]');
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.id), "detail-title");
  assert.deepEqual(await segmentsOf(page), [[0, 23], [23, 20]]);
  assert.equal(await page.evaluate(() => location.hash), "#message-1");
  await page.close();
});

// Names and Formats that would close the data's script, open a comment or a tag, or are not
// UTF-8: the page still runs, shows them as text, and the detail gives a name's exact bytes.
test("hostile names show as text, and a name that is not UTF-8 exactly in the detail",
     {skip: SCALE}, async () => {
  const dir = path.join(work, "hostile-names");
  fs.mkdirSync(dir);
  const bad = Buffer.from("bad\xff\xfe.txt", "latin1");
  fs.writeFileSync(Buffer.concat([Buffer.from(dir + "/"), bad]), "x");
  fs.writeFileSync(path.join(dir, "<!--q'.txt"), "y");
  fs.writeFileSync(path.join(dir, "m.manifest"), Buffer.from(
    "\"bad\xff\xfe.txt\" \"\xff</script><b>\" -\n<!--q'.txt \"<!--</script>\" MQIMSVS\n",
    "latin1"));
  const run = reportAndJson("hostile", ["--manifest", "m.manifest"], dir);
  const page = await open(run.page, "#message-1");
  const dialogs = [];
  page.on("dialog", (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  assertAgrees(await rowsOf(page), await summaryOf(page), run);
  await opened(page, 1);
  const facts = await page.$$eval("#detail dd", (found) => found.map((e) => e.textContent));
  assert.ok(run.messages[0].inputHex && run.messages[0].outputHex);
  assert.ok(facts.includes(run.messages[0].inputHex), facts.join(" | "));
  assert.ok(facts.includes(run.messages[0].outputHex), facts.join(" | "));
  assert.equal(await page.$$eval("b", (found) => found.length), 0);
  assert.deepEqual(dialogs, []);
  await page.close();
});

test("at 200 % zoom the page keeps to the window's width", {skip: SCALE}, async () => {
  const run = samples();
  const page = await open(run.page, "#message-1");
  await page.setViewportSize({width: 640, height: 900});  // 1,280 pixels at 200 %
  const [scrolled, width] = await page.evaluate(
    () => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(scrolled <= width, "the page is " + scrolled + " pixels wide in " + width);
  await page.close();
});

test("100,000 messages render within 60 s, with the right summary", {skip: !SCALE}, async () => {
  const file = path.join(work, "large.unload");
  writeUnload(file, SCALE_MESSAGES);
  const dir = path.join(work, "large");
  const summary = JSON.parse(host(["run", "--plugin", PLUGIN, ...GENERATED_ARGS, file, "--output",
                                   dir, "--report", "--json"]).stdout.trim().split("\n").pop())
    .summary;
  const started = Date.now();
  const page = await open(path.join(dir, "report.html"));
  const took = Date.now() - started;
  console.log("report.html of " + SCALE_MESSAGES + " messages (" +
              fs.statSync(path.join(dir, "report.html")).size + " bytes) rendered in " + took + " ms");
  assert.ok(took < READY_MS);
  assert.deepEqual(await summaryOf(page), {messages: summary.messages,
                                           out: summary.converted + summary.unchanged,
                                           failure: summary.failure, nowhere: summary.nowhere});
  assert.equal(summary.messages, SCALE_MESSAGES);
  const drawn = await rowsOf(page);
  assert.ok(drawn.length > 0 && drawn.length < 500, drawn.length + " rows drawn");
  await page.$eval("#table-box", (box) => { box.scrollTop = box.scrollHeight; });
  await page.waitForSelector('tr[data-message="' + SCALE_MESSAGES + '"]');
  await page.evaluate(() => { location.hash = "#message-99999"; });
  await opened(page, 99999);
  await page.close();
});
