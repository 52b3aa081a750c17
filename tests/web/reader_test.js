// The WebAssembly reader (libflic built by emscripten, with its JavaScript wrapper) under Node:
// every sample page for page against the samples' expected pages, in order and at random; and
// its info, chunk kinds and damage report against the native flic tool's.
//
//     node tests/web/reader_test.js WEB_DIR SAMPLES_DIR FLIC_TOOL
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");

const [webDir, samplesDir, flicTool] = process.argv.slice(2).map((p) => path.resolve(p));
const FlicCore = require(path.join(webDir, "node", "flic-core.js"));
const { FlicFile } = require(path.join(webDir, "node", "flic.js"));

const md5 = (bytes) => crypto.createHash("md5").update(bytes).digest("hex");
const samplePath = (name) => path.join(samplesDir, name);
const coreReady = FlicCore();

// file -> [{picture, palette}], page 1 first.
function expectedPages() {
  const table = new Map();
  const lines = fs.readFileSync(samplePath("expected-pages.tsv"), "utf8").split("\n").slice(1);
  for (const line of lines) {
    const [file, page, picture, palette] = line.split("\t");
    if (!palette) continue;
    if (!table.has(file)) table.set(file, []);
    table.get(file)[Number(page) - 1] = { picture, palette };
  }
  return table;
}

async function open(name) {
  return new FlicFile(await coreReady, fs.readFileSync(samplePath(name)));
}

// Every FLIC file among the samples, the damaged ones too.
function allSamples() {
  const named = (dir) =>
    fs.readdirSync(samplePath(dir)).filter((f) => /\.fl[ic]$/i.test(f)).map((f) => path.join(dir, f));
  return [...named("."), ...named("bad")].map((f) => path.normalize(f));
}

test("every sample page matches its expected picture and palette", async () => {
  const expected = expectedPages();
  assert.ok(expected.size >= 6, "the table of expected pages lists the samples");
  for (const [name, pages] of expected) {
    const file = await open(name);
    try {
      assert.equal(file.info.pages, pages.length, name);
      for (let k = 0; k < pages.length; ++k) {
        const { indices, palette } = file.readPage(k);
        assert.equal(md5(indices), pages[k].picture, `${name} page ${k + 1} picture`);
        assert.equal(md5(palette), pages[k].palette, `${name} page ${k + 1} palette`);
      }
    } finally {
      file.close();
    }
  }
});

test("pages read in any order are the same pages", async () => {
  const expected = expectedPages();
  for (const name of ["pillow_a.fli", "pillow_2422.flc", "maxr_saveload.flc"]) {
    const pages = expected.get(name);
    const file = await open(name);
    try {
      // Backwards, then a fixed shuffle that jumps both ways.
      const order = [...pages.keys()].reverse();
      for (let k = 0, j = 7; k < pages.length; ++k, j = (j * 31 + 17) % pages.length) order.push(j);
      for (const k of order) {
        assert.equal(md5(file.readPage(k).indices), pages[k].picture, `${name} page ${k + 1}`);
      }
      // The true-colour page is the indices through the page's own colours.
      const last = pages.length - 1;
      const { indices, palette } = file.readPage(last);
      const rgba = file.readPageRgba(last);
      for (let p = 0; p < indices.length; ++p) {
        const c = 3 * indices[p];
        assert.deepEqual([...rgba.subarray(4 * p, 4 * p + 4)], [palette[c], palette[c + 1], palette[c + 2], 255]);
      }
    } finally {
      file.close();
    }
  }
});

test("info, delays, stamp and chunk kinds agree with flic info", async () => {
  for (const name of allSamples()) {
    // The page reads with libflic's strict reader, as the module does: the tool's strict figures.
    const tool = spawnSync(flicTool, ["info", "--json", "--strict", samplePath(name)],
                           { encoding: "utf8" });
    const core = await coreReady;
    if (tool.status !== 0 && tool.stdout.trim() === "") {
      // A file the tool's module refuses is refused here too.
      assert.throws(() => new FlicFile(core, fs.readFileSync(samplePath(name))), /code -8/, name);
      continue;
    }
    const facts = JSON.parse(tool.stdout);
    const file = await open(name);
    try {
      const { info } = file;
      assert.equal(info.format, facts.format, name);
      assert.deepEqual([info.width, info.height, info.depth, info.pages], [facts.width, facts.height, facts.depth, facts.pages], name);
      assert.equal(info.fileSize, facts.file_size, name);
      assert.equal(info.hasStamp, facts.stamp, name);
      if (facts.stamp) {
        const stamp = file.stamp();
        assert.ok(stamp.width > 0 && stamp.width <= 100 && stamp.height > 0 && stamp.height <= 63, name);
        assert.equal(stamp.rgba.length, stamp.width * stamp.height * 4);
      } else {
        assert.equal(file.stamp(), null, name);
      }
      const kinds = Object.fromEntries(file.chunkKinds().map((k) => [k.name, k.count]));
      assert.deepEqual(kinds, facts.chunks, name);
      assert.deepEqual(Object.keys(kinds), Object.keys(facts.chunks), `${name}: the order met`);
      if (info.pages > 0 && facts.delay_ms !== null) {
        // libflic's delay rule: the exact delay rounded down to the microsecond.
        const exactUs = facts.format === "FLI" ? Math.floor((facts.delay_70ths * 1e6) / 70) : facts.delay_ms * 1000;
        for (const k of [0, info.pages - 1]) assert.equal(file.pageDelayUs(k), exactUs, name);
      }
    } finally {
      file.close();
    }
  }
});

test("the damage report is flic check's, page and offset for each finding", async () => {
  for (const name of allSamples()) {
    const run = spawnSync(flicTool, ["check", samplePath(name)], { encoding: "utf8" });
    if (/cannot read/.test(run.stderr)) continue; // refused at the header: see the info test
    const toolLines = run.stderr
      .split("\n")
      .map((line) => line.match(/: damaged: (page (\d+)|closing frame), offset (\d+): (.*)$/))
      .filter(Boolean);
    const file = await open(name);
    try {
      const { damage } = file.check();
      assert.equal(damage.length, toolLines.length, `${name}: ${run.stderr}`);
      damage.forEach((d, k) => {
        const [, , page, offset, what] = toolLines[k];
        assert.equal(d.page, page === undefined ? null : Number(page), name);
        assert.equal(d.offset, Number(offset), name);
        // Payloads past the row or the picture are described in the tool's own words.
        if (d.kind <= 2) assert.equal(d.text, `page ${page}, offset ${offset}: ${what}`);
      });
      if (name.endsWith("maxr_tank_2008.flc")) assert.ok(damage.length > 1);
    } finally {
      file.close();
    }
  }
});

test("a file cut short reads up to the cut and then refuses", async () => {
  const bytes = fs.readFileSync(samplePath("maxr_saveload.flc"));
  const file = new FlicFile(await coreReady, bytes.subarray(0, bytes.length >> 1));
  try {
    const { damage } = file.check();
    assert.equal(damage.length, 1);
    const cut = damage[0].page;
    const pages = expectedPages().get("maxr_saveload.flc");
    assert.equal(md5(file.readPage(cut - 2).indices), pages[cut - 2].picture);
    assert.throws(() => file.readPage(cut - 1), /code -8/);
    assert.equal(md5(file.readPage(cut - 2).indices), pages[cut - 2].picture, "not built on a failed page");
    assert.throws(() => file.readPage(file.info.pages), /code -2/, "a page past the last");
  } finally {
    file.close();
  }
  // Not a FLIC file at all.
  const core = await coreReady;
  assert.throws(() => new FlicFile(core, new Uint8Array(200)), /code -8/);
});

test("memory stays flat however many files are opened and pages read", async () => {
  const core = await coreReady;
  const bytes = fs.readFileSync(samplePath("pillow_a.fli"));
  const first = new FlicFile(core, bytes);
  for (let k = 0; k < first.info.pages; ++k) first.readPageRgba(k);
  first.close();
  const heap = core.HEAPU8.length;
  for (let round = 0; round < 20; ++round) {
    const file = new FlicFile(core, bytes);
    for (let k = file.info.pages - 1; k >= 0; k -= 7) file.readPageRgba(k);
    file.check();
    file.close();
  }
  assert.equal(core.HEAPU8.length, heap, "opening and closing files does not grow the memory");
});
