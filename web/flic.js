// libflic's reader, compiled to WebAssembly, in JavaScript terms. `core` is the module that
// flic-core.js makes (FlicCore()); a FlicFile holds the file's bytes in its memory and a libflic
// reader over them, and reads any page in any order through libflic's frame table, so that what
// it holds does not grow with the number of pages.
/* exported FlicFile */
"use strict";

class FlicError extends Error {
  constructor(core, code, what) {
    super(`${what}: ${core.UTF8ToString(core._flic_result_message(code))} (code ${code})`);
    this.code = code;
  }
}

// Damage kinds and notes, as include/flic/flic.h numbers them.
const FLIC_DAMAGE_PAST_ROW = 1;
const FLIC_DAMAGE_PAST_PICTURE = 2;
const FLIC_DAMAGE_BAD_RECORD = 3;
const FLIC_DAMAGE_MISSING_RECORDS = 4;
const FLIC_DAMAGE_UNDECODABLE = 5;
const FLIC_NOTE_NO_CLOSING_FRAME = 1;
const FLIC_NOTE_PADDING_CUT = 2;
const FLIC_PALETTE_BYTES = 768;
const FLIC_PIXELS_RGBA = 4;
const FLIC_FORMAT_FLI = 0xaf11;

// Sizes of the records as wasm32 lays them out.
const INFO_BYTES = 36;
const DAMAGE_BYTES = 40;
const KIND_BYTES = 8;

class FlicFile {
  // Opens the file's bytes (an ArrayBuffer or a typed array); throws a FlicError when libflic
  // refuses them.
  constructor(core, bytes) {
    this.core = core;
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    this.data = this.alloc(Math.max(1, data.length));
    core.HEAPU8.set(data, this.data);
    this.reader = 0;
    this.pixels = 0;
    try {
      const out = this.alloc(4);
      try {
        this.check_(core._flic_open_memory(this.data, data.length, out), "cannot open");
        this.reader = core.HEAPU32[out >> 2];
      } finally {
        core._free(out);
      }
      this.info = this.readInfo_();
      // One page of RGBA: every page is read into the same buffer.
      this.pixels = this.alloc(this.info.width * this.info.height * 4);
    } catch (e) {
      this.close();
      throw e;
    }
  }

  close() {
    const core = this.core;
    if (this.reader !== 0) core._flic_close(this.reader);
    core._free(this.pixels);
    core._free(this.data);
    this.reader = this.pixels = this.data = 0;
  }

  alloc(size) {
    const at = this.core._malloc(size);
    if (at === 0) throw new Error("out of memory");
    return at;
  }

  check_(code, what) {
    if (code !== 0) throw new FlicError(this.core, code, what);
  }

  readInfo_() {
    const at = this.alloc(INFO_BYTES);
    try {
      this.check_(this.core._flic_get_info(this.reader, at), "cannot read the header");
      const u = this.core.HEAPU32.subarray(at >> 2, (at >> 2) + INFO_BYTES / 4);
      return {
        width: u[0],
        height: u[1],
        pages: u[2],
        type: u[3],
        format: u[3] === FLIC_FORMAT_FLI ? "FLI" : "FLC",
        depth: u[4],
        speed: u[5],
        ticksPerSecond: u[6],
        fileSize: u[7],
        hasStamp: u[8] !== 0,
      };
    } finally {
      this.core._free(at);
    }
  }

  // The delay after page `page` (0-based) in microseconds, exact to the microsecond.
  pageDelayUs(page) {
    const at = this.alloc(4);
    try {
      this.check_(this.core._flic_page_delay_us(this.reader, page, at), `page ${page + 1}`);
      return this.core.HEAPU32[at >> 2];
    } finally {
      this.core._free(at);
    }
  }

  // Page `page` (0-based) as palette indices (width x height) and its 256 colours (768 bytes).
  readPage(page) {
    const size = this.info.width * this.info.height;
    const palette = this.alloc(FLIC_PALETTE_BYTES);
    try {
      this.check_(
        this.core._flic_read_page(this.reader, page, this.pixels, this.info.width, size, palette),
        `page ${page + 1}`,
      );
      return {
        indices: this.core.HEAPU8.slice(this.pixels, this.pixels + size),
        palette: this.core.HEAPU8.slice(palette, palette + FLIC_PALETTE_BYTES),
      };
    } finally {
      this.core._free(palette);
    }
  }

  // Page `page` as RGBA pixels, ready for an ImageData.
  readPageRgba(page) {
    const size = this.info.width * this.info.height * 4;
    this.check_(
      this.core._flic_read_page_rgb(
        this.reader, page, FLIC_PIXELS_RGBA, this.pixels, this.info.width * 4, size),
      `page ${page + 1}`,
    );
    return new Uint8ClampedArray(this.core.HEAPU8.slice(this.pixels, this.pixels + size).buffer);
  }

  // The postage stamp as RGBA pixels with its size, or null when the file has none.
  stamp() {
    if (!this.info.hasStamp) return null;
    const core = this.core;
    const size = this.alloc(8);
    let width;
    let height;
    try {
      this.check_(core._flic_stamp_size(this.reader, size, size + 4), "the stamp");
      width = core.HEAPU32[size >> 2];
      height = core.HEAPU32[(size >> 2) + 1];
    } finally {
      core._free(size);
    }
    const indices = this.alloc(width * height);
    const palette = this.alloc(FLIC_PALETTE_BYTES);
    try {
      this.check_(
        core._flic_read_stamp(this.reader, indices, width, width * height, palette), "the stamp");
      const heap = core.HEAPU8;
      const rgba = new Uint8ClampedArray(width * height * 4);
      for (let k = 0; k < width * height; ++k) {
        const c = palette + 3 * heap[indices + k];
        rgba.set([heap[c], heap[c + 1], heap[c + 2], 255], 4 * k);
      }
      return { width, height, rgba };
    } finally {
      core._free(palette);
      core._free(indices);
    }
  }

  // What `flic check` reports: every finding, and the notes as words.
  check() {
    const core = this.core;
    const count = this.alloc(8);
    try {
      const notesAt = count + 4;
      this.check_(core._flic_check(this.reader, 0, 0, count, notesAt), "the check");
      const n = core.HEAPU32[count >> 2];
      const list = this.alloc(Math.max(1, n) * DAMAGE_BYTES);
      try {
        this.check_(core._flic_check(this.reader, list, n, count, notesAt), "the check");
        const damage = [];
        for (let k = 0; k < n; ++k) damage.push(this.readDamage_(list + k * DAMAGE_BYTES));
        const bits = core.HEAPU32[notesAt >> 2];
        const notes = [];
        if (bits & FLIC_NOTE_PADDING_CUT) notes.push("the file ends inside the padding of its last record");
        if (bits & FLIC_NOTE_NO_CLOSING_FRAME) notes.push("no closing frame: the file ends behind the last page");
        return { damage, notes };
      } finally {
        core._free(list);
      }
    } finally {
      core._free(count);
    }
  }

  readDamage_(at) {
    const u = this.core.HEAPU32;
    const w = at >> 2;
    const d = {
      kind: u[w],
      frame: u[w + 1],
      offset: u[w + 2] + u[w + 3] * 2 ** 32,
      chunkType: u[w + 4],
      chunk: u[w + 5],
      count: u[w + 6],
      row: u[w + 7],
      code: this.core.HEAP32[w + 8],
    };
    // The page a finding damages (1-based), or null for the closing frame.
    d.page = d.frame < this.info.pages ? d.frame + 1 : null;
    d.text = this.damageText_(d);
    return d;
  }

  damageText_(d) {
    const where = `${d.page !== null ? `page ${d.page}` : "closing frame"}, offset ${d.offset}`;
    const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
    const chunk = this.chunkName(d.chunkType);
    const message = () =>
      `${this.core.UTF8ToString(this.core._flic_result_message(d.code))} (code ${d.code})`;
    switch (d.kind) {
      case FLIC_DAMAGE_PAST_ROW:
        return `${where}: ${chunk} payload runs past the row's end in ${plural(d.count, "row", "rows")} (first row ${d.row})`;
      case FLIC_DAMAGE_PAST_PICTURE:
        return `${where}: ${chunk} payload has ${plural(d.count, "line", "lines")} below the picture (first row ${d.row})`;
      case FLIC_DAMAGE_BAD_RECORD:
        return `${where}: ${d.chunk ? `chunk ${d.chunk}` : "record"} refused: ${message()}`;
      case FLIC_DAMAGE_MISSING_RECORDS:
        return `${where}: the file ends after ${plural(d.count, "record", "records")} of the ${this.info.pages} frames its header counts`;
      case FLIC_DAMAGE_UNDECODABLE:
        return `${where}: does not decode: ${message()}`;
      default:
        return `${where}: damage of kind ${d.kind}`;
    }
  }

  chunkName(type) {
    const name = this.core._flic_chunk_name(type);
    return name === 0 ? String(type) : this.core.UTF8ToString(name);
  }

  // The chunk kinds of the frames in the order met, with their counts, as `flic info` lists them.
  chunkKinds() {
    const core = this.core;
    const count = this.alloc(4);
    try {
      this.check_(core._flic_chunk_kinds(this.reader, 0, 0, count), "the chunks");
      const n = core.HEAPU32[count >> 2];
      const list = this.alloc(Math.max(1, n) * KIND_BYTES);
      try {
        this.check_(core._flic_chunk_kinds(this.reader, list, n, count), "the chunks");
        const kinds = [];
        for (let k = 0; k < n; ++k) {
          const type = core.HEAPU32[(list >> 2) + 2 * k];
          kinds.push({ type, name: this.chunkName(type), count: core.HEAPU32[(list >> 2) + 2 * k + 1] });
        }
        return kinds;
      } finally {
        core._free(list);
      }
    } finally {
      core._free(count);
    }
  }
}

if (typeof module === "object" && module.exports) module.exports = { FlicFile, FlicError };
