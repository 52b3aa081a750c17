// The page: opens FLIC files into the decoding worker (libflic as WebAssembly), shows any page on
// a canvas scaled by whole numbers, plays at the file's delays, shows what flic info and flic
// check say, and saves a page as PNG, the animation as WebM and a contact sheet.
//
// Each page shown raises a "pageshown" event on the canvas, detail {file, page (from 1), time,
// due}: `time` is performance.now() when it was drawn, `due` when the file's delays said it
// should be.
/* global flicDecoderWorker */
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $("picture");
  const context = canvas.getContext("2d");

  // A delay of 0 leaves the speed to the player.
  const kDefaultDelayUs = 70000;
  const kCachedPages = 8;
  const kSheetPixels = 32 * 1024 * 1024;
  const kSheetSide = 16384;

  // --- The workers -----------------------------------------------------------------------------

  // Two workers of the same script, each with its own copy of every file: one reads the pages
  // shown, the other checks whole files, so that a check of a long file never holds up a page.
  class DecoderWorker {
    constructor() {
      const source = `(${flicDecoderWorker.toString()})();`;
      this.worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
      this.nextRequest = 1;
      this.pending = new Map();
      this.worker.onmessage = (event) => {
        const { id, result, error } = event.data;
        const request = this.pending.get(id);
        this.pending.delete(id);
        if (error !== undefined) request.reject(new Error(error));
        else request.resolve(result);
      };
    }

    call(op, args = {}, transfer = []) {
      return new Promise((resolve, reject) => {
        const id = this.nextRequest++;
        this.pending.set(id, { resolve, reject });
        this.worker.postMessage({ id, op, ...args }, transfer);
      });
    }
  }
  const reader = new DecoderWorker();
  const checker = new DecoderWorker();

  // --- Files and pages --------------------------------------------------------------------------

  const files = [];
  let current = null; // one of files
  let page = 0; // 0-based
  let shownToken = 0; // the latest request to show a page; older answers are dropped

  class OpenedFile {
    constructor(name, opened) {
      Object.assign(this, opened);
      this.name = name;
      this.check = null;
      this.damagedPages = new Set();
      this.firstUndecodable = null; // from this page on nothing decodes
      this.cache = new Map(); // page -> Promise of ImageData, the last few asked for
    }

    // The format gives every page the same delay, in ticks of 1/70 s (FLI) or 1 ms (FLC); taken
    // from the ticks rather than rounded to microseconds, so that no rounding adds up either.
    delayUs() {
      const { speed, ticksPerSecond } = this.info;
      return speed === 0 ? kDefaultDelayUs : (speed * 1e6) / ticksPerSecond;
    }

    image(k) {
      let entry = this.cache.get(k);
      if (entry) {
        this.cache.delete(k);
      } else {
        entry = reader.call("page", { handle: this.handle, page: k }).then(
          ({ rgba }) => new ImageData(rgba, this.info.width, this.info.height),
        );
        entry.catch(() => this.cache.delete(k));
      }
      this.cache.set(k, entry);
      while (this.cache.size > kCachedPages) this.cache.delete(this.cache.keys().next().value);
      return entry;
    }

    damaged(k) {
      return this.damagedPages.has(k + 1) || (this.firstUndecodable !== null && k + 1 >= this.firstUndecodable);
    }
  }

  function baseName(name) {
    return name.replace(/\.[^.]*$/, "");
  }

  function setStatus(text) {
    $("status").textContent = text;
  }

  async function openFiles(list) {
    let first = null;
    const problems = [];
    for (const blob of list) {
      try {
        const bytes = await blob.arrayBuffer();
        const copy = bytes.slice(0);
        const opened = await reader.call("open", { bytes }, [bytes]);
        const file = new OpenedFile(blob.name, opened);
        files.push(file);
        addToList(file);
        first = first || file;
        checkFile(file, copy);
      } catch (e) {
        problems.push(`${blob.name}: ${e.message}`);
      }
    }
    if (first) await select(first);
    if (problems.length > 0) setStatus(problems.join("; "));
  }

  function addToList(file) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = file.name;
    button.addEventListener("click", () => select(file));
    const close = document.createElement("button");
    close.type = "button";
    close.className = "close";
    close.textContent = "×";
    close.setAttribute("aria-label", `Close ${file.name}`);
    close.addEventListener("click", () => closeFile(file));
    file.button = button;
    file.item = item;
    item.append(button, close);
    $("files").append(item);
  }

  // Gives the worker's copy of the file back and shows another open file, if any.
  function closeFile(file) {
    const at = files.indexOf(file);
    files.splice(at, 1);
    file.item.remove();
    file.cache.clear();
    reader.call("close", { handle: file.handle });
    if (file !== current) return;
    stop();
    current = null;
    if (files.length > 0) {
      select(files[Math.min(at, files.length - 1)]);
      return;
    }
    canvas.width = canvas.height = 1;
    $("facts").replaceChildren();
    $("verdict").textContent = "";
    $("damage").replaceChildren();
    $("notes").replaceChildren();
    $("marks").replaceChildren();
    $("stamp").hidden = true;
    $("sheet-area").hidden = true;
    page = 0;
    updateControls();
    setStatus("");
  }

  async function checkFile(file, bytes) {
    try {
      const { handle } = await checker.call("open", { bytes }, [bytes]);
      try {
        file.check = await checker.call("check", { handle });
      } finally {
        checker.call("close", { handle });
      }
    } catch (e) {
      file.check = { damage: [], notes: [], failed: e.message };
    }
    for (const d of file.check.damage) {
      if (d.page === null) continue;
      if (d.kind >= 3) {
        if (file.firstUndecodable === null || d.page < file.firstUndecodable) file.firstUndecodable = d.page;
      } else {
        file.damagedPages.add(d.page);
      }
    }
    if (file === current) {
      showCheck();
      showMarks();
      updateControls();
    }
  }

  function select(file) {
    stop();
    current = file;
    for (const f of files) f.button.setAttribute("aria-current", String(f === file));
    canvas.width = file.info.width;
    canvas.height = file.info.height;
    applyScale();
    showFacts();
    showCheck();
    showMarks();
    $("sheet-area").hidden = true;
    return show(0);
  }

  // --- Showing a page ---------------------------------------------------------------------------

  async function show(k, due) {
    if (!current) return;
    const file = current;
    page = k;
    updateControls();
    const token = ++shownToken;
    try {
      const image = await file.image(k);
      if (token !== shownToken) return;
      context.putImageData(image, 0, 0);
      setStatus(`Page ${k + 1} of ${file.info.pages}`);
    } catch (e) {
      if (token !== shownToken) return;
      context.fillStyle = "#444";
      context.fillRect(0, 0, canvas.width, canvas.height);
      setStatus(`Page ${k + 1} does not decode: ${e.message}`);
    }
    const time = performance.now();
    canvas.dispatchEvent(
      new CustomEvent("pageshown", { detail: { file: file.name, page: k + 1, time, due: due ?? time } }),
    );
    if (k + 1 < file.info.pages) file.image(k + 1);
  }

  function updateControls() {
    const pages = current ? current.info.pages : 0;
    const field = $("page");
    field.max = String(Math.max(1, pages));
    if (document.activeElement !== field) field.value = String(page + 1);
    $("slider").max = String(Math.max(1, pages));
    $("slider").value = String(page + 1);
    $("page-count").textContent = `of ${pages}`;
    $("damaged-badge").hidden = !(current && current.damaged(page));
  }

  function go(k) {
    if (!current || current.info.pages === 0) return;
    const last = current.info.pages - 1;
    const target = Math.min(Math.max(k, 0), last);
    if (playing) restartTimeline(target);
    else show(target);
  }

  // --- Scale ------------------------------------------------------------------------------------

  function applyScale() {
    if (!current) return;
    const { width, height } = current.info;
    let scale = Number($("scale").value);
    if (!scale) {
      const room = $("stage").clientWidth || width;
      const tall = Math.max(200, window.innerHeight * 0.7);
      scale = Math.max(1, Math.min(8, Math.floor(Math.min(room / width, tall / height))));
    }
    canvas.style.width = `${width * scale}px`;
    canvas.style.height = `${height * scale}px`;
    canvas.dataset.scale = String(scale);
  }

  // --- Playing ----------------------------------------------------------------------------------

  // Each page is due at the time the file's delays add up to from the start, so that timer
  // lateness never accumulates.
  let playing = false;
  let timer = 0;
  let nextDue = 0;

  function setPlaying(on) {
    playing = on;
    $("play").textContent = on ? "Pause" : "Play";
  }

  function stop() {
    clearTimeout(timer);
    setPlaying(false);
  }

  function play() {
    if (!current || current.info.pages === 0) return;
    const last = current.info.pages - 1;
    setPlaying(true);
    restartTimeline(page === last && !$("loop").checked ? 0 : page);
  }

  function restartTimeline(k) {
    clearTimeout(timer);
    const now = performance.now();
    show(k, now);
    nextDue = now + current.delayUs() / 1000;
    current.image((k + 1) % current.info.pages);
    schedule();
  }

  function schedule() {
    timer = setTimeout(advance, Math.max(0, nextDue - performance.now()));
  }

  async function advance() {
    if (!playing || !current) return;
    const file = current;
    let k = page + 1;
    if (k >= file.info.pages) {
      if (!$("loop").checked) {
        stop();
        return;
      }
      k = 0;
    }
    const due = nextDue;
    await show(k, due);
    if (!playing || file !== current) return;
    // A page that came later than a second behind starts the timeline again from itself.
    const now = performance.now();
    nextDue = (now - due > 1000 ? now : due) + file.delayUs() / 1000;
    schedule();
  }

  // --- Info and check ---------------------------------------------------------------------------

  function fact(name, value) {
    const dt = document.createElement("dt");
    dt.textContent = name;
    const dd = document.createElement("dd");
    dd.textContent = value;
    dd.dataset.fact = name;
    $("facts").append(dt, dd);
    return dd;
  }

  // The figures as flic info shows them.
  function delayText(info) {
    if (info.speed === 0) return "0 ms (the player chooses)";
    if (info.format === "FLI") {
      return `${info.speed}/70 s, ${((1000 * info.speed) / 70).toFixed(3)} ms (${(70 / info.speed).toFixed(2)} frames a second)`;
    }
    return `${info.speed} ms (${(1000 / info.speed).toFixed(2)} frames a second)`;
  }

  function showFacts() {
    const file = current;
    const info = file.info;
    $("facts").replaceChildren();
    fact("file", file.name);
    fact(
      "format",
      info.format === "FLI"
        ? "FLI animation (at most 320 x 200, delays in 1/70 s)"
        : "FLC animation (8 bits per pixel, delays in milliseconds)",
    );
    fact("size", `${info.width} x ${info.height}`);
    fact("depth", `${info.depth} bits per pixel`);
    fact("pages", String(info.pages));
    fact("delay", delayText(info));
    if (info.speed !== 0) {
      fact("duration", `${((info.pages * info.speed) / info.ticksPerSecond).toFixed(3)} s`);
    }
    fact("file size", `${info.fileSize} bytes`);
    fact("stamp", file.stamp ? "yes" : file.stampProblem ? `unreadable: ${file.stampProblem}` : "no");
    const kinds = file.chunkKinds.map((k) => `${k.name} x${k.count}`).join(", ");
    fact("chunks", kinds || "(none)");

    const stamp = $("stamp");
    stamp.hidden = !file.stamp;
    if (file.stamp) {
      stamp.width = file.stamp.width;
      stamp.height = file.stamp.height;
      stamp.style.width = `${file.stamp.width * 2}px`;
      stamp.getContext("2d").putImageData(
        new ImageData(new Uint8ClampedArray(file.stamp.rgba), file.stamp.width, file.stamp.height), 0, 0);
    }
  }

  function plural(n, one, many) {
    return `${n} ${n === 1 ? one : many}`;
  }

  function showCheck() {
    const file = current;
    const list = $("damage");
    const notes = $("notes");
    list.replaceChildren();
    notes.replaceChildren();
    const verdict = $("verdict");
    verdict.className = "";
    if (!file.check) {
      verdict.textContent = "checking…";
      return;
    }
    const { damage, failed } = file.check;
    const info = file.info;
    if (failed) {
      verdict.textContent = `cannot be decoded: ${failed}`;
      verdict.className = "damaged";
    } else if (file.firstUndecodable !== null) {
      verdict.textContent = `damaged: page ${file.firstUndecodable} of ${info.pages} does not decode`;
      verdict.className = "damaged";
    } else if (damage.length > 0) {
      verdict.textContent = `damaged: ${plural(damage.length, "problem", "problems")} passed over; every one of the ${info.pages} pages decodes`;
      verdict.className = "damaged";
    } else {
      verdict.textContent = `ok, ${plural(info.pages, "page", "pages")} of ${info.width} x ${info.height} decoded`;
    }
    for (const d of damage) {
      const item = document.createElement("li");
      item.className = "damaged-finding";
      if (d.page !== null) {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = `Page ${d.page}`;
        button.addEventListener("click", () => go(d.page - 1));
        item.append(button, " ");
      }
      item.append(d.text);
      list.append(item);
    }
    for (const note of file.check.notes) {
      const item = document.createElement("li");
      item.textContent = `note: ${note}`;
      notes.append(item);
    }
  }

  // Red marks under the slider at the damaged pages.
  function showMarks() {
    const marks = $("marks");
    marks.replaceChildren();
    const file = current;
    if (!file || file.info.pages === 0) return;
    const pages = file.info.pages;
    const mark = (from, to) => {
      const span = document.createElement("span");
      span.style.left = `${(100 * from) / pages}%`;
      span.style.width = `${(100 * (to - from)) / pages}%`;
      marks.append(span);
    };
    for (const p of file.damagedPages) mark(p - 1, p);
    if (file.firstUndecodable !== null) mark(file.firstUndecodable - 1, pages);
  }

  // --- Saving -----------------------------------------------------------------------------------

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function toPng(source) {
    return new Promise((resolve, reject) =>
      source.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no PNG"))), "image/png"));
  }

  async function savePage() {
    if (!current) return;
    const number = String(page + 1).padStart(4, "0");
    download(await toPng(canvas), `${baseName(current.name)}-page-${number}.png`);
  }

  const sleepUntil = (time) => new Promise((resolve) => setTimeout(resolve, Math.max(0, time - performance.now())));

  // Plays every page once onto a canvas of the shown scale that MediaRecorder records: each
  // page for its delay, so that the video keeps the file's timing.
  async function saveVideo() {
    if (!current || current.info.pages === 0 || typeof MediaRecorder === "undefined") {
      setStatus("This browser cannot record video.");
      return;
    }
    stop();
    const file = current;
    const scale = Number(canvas.dataset.scale) || 1;
    const film = document.createElement("canvas");
    film.width = file.info.width * scale;
    film.height = file.info.height * scale;
    const ink = film.getContext("2d");
    ink.imageSmoothingEnabled = false;
    const frame = document.createElement("canvas");
    frame.width = file.info.width;
    frame.height = file.info.height;
    const stream = film.captureStream(0);
    const track = stream.getVideoTracks()[0];
    const type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"].find((t) =>
      MediaRecorder.isTypeSupported(t));
    const recorder = new MediaRecorder(stream, { mimeType: type });
    const parts = [];
    recorder.ondataavailable = (event) => parts.push(event.data);
    const finished = new Promise((resolve) => (recorder.onstop = resolve));
    $("save-video").disabled = true;
    recorder.start();
    try {
      let due = performance.now();
      for (let k = 0; k < file.info.pages; ++k) {
        setStatus(`Recording the video: page ${k + 1} of ${file.info.pages}`);
        let image;
        try {
          image = await file.image(k);
        } catch (e) {
          break; // the pages from here on do not decode
        }
        frame.getContext("2d").putImageData(image, 0, 0);
        await sleepUntil(due);
        ink.drawImage(frame, 0, 0, film.width, film.height);
        track.requestFrame();
        due += file.delayUs() / 1000;
      }
      await sleepUntil(due);
      track.requestFrame();
    } finally {
      recorder.stop();
      await finished;
      track.stop();
      $("save-video").disabled = false;
    }
    download(new Blob(parts, { type: "video/webm" }), `${baseName(file.name)}.webm`);
    setStatus(`Saved ${baseName(file.name)}.webm`);
  }

  // Every page as a numbered thumbnail, decoded one after another.
  async function makeSheet() {
    if (!current || current.info.pages === 0) return;
    const file = current;
    const { width, height, pages } = file.info;
    const label = 16;
    const gap = 6;
    // Thumbnails of at most 160 x 120, smaller where so many would make a sheet past what a
    // canvas holds: at most kSheetPixels in all, and kSheetSide a side.
    let shrink = Math.min(1, 160 / width, 120 / height);
    const cellArea = (s) => (width * s + gap) * (height * s + label + gap);
    while (shrink * Math.min(width, height) > 8 && pages * cellArea(shrink) > kSheetPixels) shrink *= 0.9;
    const cellWidth = Math.max(1, Math.round(width * shrink));
    const cellHeight = Math.max(1, Math.round(height * shrink));
    // Eight columns; more than 64 pages make a sheet about as wide as it is tall.
    const square = Math.ceil(Math.sqrt((pages * (cellHeight + label + gap)) / (cellWidth + gap)));
    const widest = Math.floor((kSheetSide - gap) / (cellWidth + gap));
    const columns = pages <= 64 ? Math.min(pages, 8) : Math.min(widest, Math.max(8, square));
    const rows = Math.ceil(pages / columns);
    const sheet = document.createElement("canvas");
    sheet.width = columns * (cellWidth + gap) + gap;
    sheet.height = rows * (cellHeight + label + gap) + gap;
    const ink = sheet.getContext("2d");
    ink.fillStyle = "#fff";
    ink.fillRect(0, 0, sheet.width, sheet.height);
    ink.font = "12px sans-serif";
    ink.textAlign = "center";
    $("sheet-button").disabled = true;
    try {
      for (let k = 0; k < pages; ++k) {
        setStatus(`Making the sheet: page ${k + 1} of ${pages}`);
        const x = gap + (k % columns) * (cellWidth + gap);
        const y = gap + Math.floor(k / columns) * (cellHeight + label + gap);
        try {
          const bitmap = await createImageBitmap(await reader.call("page", { handle: file.handle, page: k })
            .then(({ rgba }) => new ImageData(rgba, width, height)));
          ink.drawImage(bitmap, x, y, cellWidth, cellHeight);
          bitmap.close();
        } catch (e) {
          ink.fillStyle = "#d22";
          ink.fillRect(x, y, cellWidth, cellHeight);
        }
        ink.fillStyle = file.damaged(k) ? "#d22" : "#000";
        ink.fillText(String(k + 1), x + cellWidth / 2, y + cellHeight + 12);
      }
      const png = await toPng(sheet);
      const url = URL.createObjectURL(png);
      $("sheet").src = url;
      $("sheet-link").href = url;
      $("sheet-link").download = `${baseName(file.name)}-sheet.png`;
      $("sheet-area").hidden = false;
      setStatus(`Sheet of ${plural(pages, "page", "pages")}`);
    } finally {
      $("sheet-button").disabled = false;
    }
  }

  // --- Wiring -----------------------------------------------------------------------------------

  $("open").addEventListener("change", (event) => {
    openFiles([...event.target.files]);
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    openFiles([...event.dataTransfer.files]);
  });
  $("play").addEventListener("click", () => (playing ? stop() : play()));
  $("previous").addEventListener("click", () => go(page - 1));
  $("next").addEventListener("click", () => go(page + 1));
  $("page").addEventListener("change", (event) => {
    const n = Number.parseInt(event.target.value, 10);
    if (Number.isFinite(n)) go(n - 1);
  });
  $("slider").addEventListener("input", (event) => go(Number(event.target.value) - 1));
  $("scale").addEventListener("change", applyScale);
  window.addEventListener("resize", applyScale);
  // What a save could not do is said in the status line.
  const reported = (what, action) => () =>
    action().catch((e) => setStatus(`${what} failed: ${e.message}`));
  $("save-page").addEventListener("click", reported("Save page", savePage));
  $("save-video").addEventListener("click", reported("Save video", saveVideo));
  $("sheet-button").addEventListener("click", reported("Sheet", makeSheet));
  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.key === "ArrowLeft") go(page - 1);
    else if (event.key === "ArrowRight") go(page + 1);
    else if (event.key === " " && event.target === document.body) {
      event.preventDefault();
      if (playing) stop();
      else play();
    }
  });
  updateControls();
})();
