// The page's decoding worker: holds the open files (FlicFile over libflic) and answers the page's
// requests, each {id, op, ...}, with {id, result} or {id, error}. Pages go back as RGBA buffers,
// handed over rather than copied.
/* global FlicCore, FlicFile */
"use strict";

const corePromise = FlicCore();
const files = new Map();
let nextHandle = 1;

function fileOf(handle) {
  const file = files.get(handle);
  if (!file) throw new Error(`no open file ${handle}`);
  return file;
}

const operations = {
  // The file's bytes: its facts for the info panel and the stamp.
  open(core, { bytes }) {
    const file = new FlicFile(core, bytes);
    const handle = nextHandle++;
    files.set(handle, file);
    let stamp = null;
    let stampProblem = null;
    try {
      stamp = file.stamp();
    } catch (e) {
      stampProblem = e.message;
    }
    return { handle, info: file.info, chunkKinds: file.chunkKinds(), stamp, stampProblem };
  },
  // Every frame decoded once: what decoding passed over.
  check(core, { handle }) {
    return fileOf(handle).check();
  },
  page(core, { handle, page }) {
    const rgba = fileOf(handle).readPageRgba(page);
    return { result: { page, rgba }, transfer: [rgba.buffer] };
  },
  close(core, { handle }) {
    const file = files.get(handle);
    if (file) file.close();
    files.delete(handle);
    return true;
  },
};

self.onmessage = async (event) => {
  const { id, op } = event.data;
  try {
    const core = await corePromise;
    const answer = operations[op](core, event.data);
    if (answer && answer.transfer) {
      self.postMessage({ id, result: answer.result }, answer.transfer);
    } else {
      self.postMessage({ id, result: answer });
    }
  } catch (e) {
    self.postMessage({ id, error: e.message || String(e) });
  }
};
