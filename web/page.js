// The page: hands the chosen files to the workers, shows each program's
// verdict as the workers report it, and saves the report as kavrocheck
// prints it.
"use strict";
(() => {
  const $ = (selector) => document.querySelector(selector);
  const source = document.getElementById("worker-source").textContent;
  // Files are read and checked by several workers side by side, one for
  // each processor up to four: reading a file waits on the browser, and
  // checking it is the engine's work, neither of which the page does.
  const workerUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const workers = Array.from({ length: Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 4)) },
    () => new Worker(workerUrl));

  // What kavrocheck reads in a folder; an archive it reads, the page not
  // yet; the counters of a report. The engine tells, as soon as it runs.
  let knownKind = null;
  let archive = null;
  let columns = [];
  let engineIsReady;
  const engineReady = new Promise((resolve) => { engineIsReady = resolve; });
  function learn(facts) {
    const byExtension = (kinds) => new RegExp("\\.(" + kinds.flatMap((kind) => kind.extensions)
      .map((extension) => extension.replaceAll("#", "\\d")).join("|") + ")$", "i");
    knownKind = byExtension(facts.kinds);
    archive = byExtension(facts.kinds.filter((kind) => kind.archive));
    columns = facts.counters;
    engineIsReady();
  }
  const verdictWords = { incompatible: "incompatible", compatible: "compatible", none: "no hits", error: "error",
    archive: "archive" };
  const number = (n) => n.toLocaleString("en-US");
  // How sure a verdict is, after its word: where the hits behind it lie.
  const confidenceMarks = { confirmed: "", unconfirmed: "?", contradicted: " (data?)" };
  const placeWords = { code: "code", operand: "inside an instruction", unreached: "not reached",
    "not traced": "not traced" };

  // Up to allRowsUpTo programs, every one has its row in the table and the
  // filters hide rows; above it the table shows a page of pageSize rows at
  // a time, of the programs the filters show, so that sorting and
  // filtering cost the same whatever the collection's size (laying out a
  // page of 100 rows takes some 50 ms in headless Chromium, 500 rows 250).
  const allRowsUpTo = 500;
  const pageSize = 100;

  let files = [];    // per file, in the order given: its reports once checked
  let programs = []; // every program object, with its place in the report
  let header = "";
  let batch = 0;
  let startedAt = 0;
  let sortKey = null;
  let ascending = true;

  function hex(value, digits) {
    return "$" + value.toString(16).toUpperCase().padStart(digits, "0");
  }

  function setStatus(text) {
    $("#status").textContent = text;
  }

  // Zip-Code sets: "1!NAME" .. "5!NAME", read together as one disk, as
  // kavrocheck reads them, under the name of the first file given (1!NAME
  // when it is there).
  const zipCodePart = /(^|\/)[1-5]![^!][^/]*$/;
  function siblingOne(name) {
    const at = name.lastIndexOf("/") + 1;
    return name.slice(0, at) + "1" + name.slice(at + 1);
  }
  function groupZipCodes(chosen) {
    const sets = new Map();
    const grouped = [];
    for (const entry of chosen) {
      if (!zipCodePart.test(entry.name)) {
        grouped.push(entry);
        continue;
      }
      const key = siblingOne(entry.name);
      let set = sets.get(key);
      if (!set) {
        set = { name: entry.name, parts: [] };
        sets.set(key, set);
        grouped.push(set);
      }
      if (entry.name === key) set.name = key;
      set.parts[Number(entry.name[entry.name.lastIndexOf("/") + 1]) - 1] = entry.file;
    }
    return grouped;
  }
  async function check(given) {
    await engineReady;
    const chosen = groupZipCodes(given);
    batch += 1;
    files = chosen.map((entry) => ({ name: entry.name, json: null, csv: "", objects: [], held: 0, worker: 0 }));
    programs = [];
    counts = {};
    waiting = [];
    tableOrder = [];
    paged = false;
    page = 0;
    onPage = [];
    nextFile = 0;
    done = 0;
    $("#report tbody").replaceChildren();
    $("#pager").hidden = true;
    $("#summary").textContent = summary();
    $("#result").hidden = chosen.length === 0;
    const archives = chosen.filter((entry) => archive.test(entry.name)).map((entry) => entry.name);
    $("#notice").hidden = archives.length === 0;
    $("#notice").textContent = archives.length === 0 ? "" :
      "This page does not open archives yet (" + archives.join(", ") + "): use kavrocheck on the command line for them.";
    if (chosen.length === 0) {
      setStatus("No file to check.");
      return;
    }
    startedAt = performance.now();
    setStatus("Checking " + chosen.length + (chosen.length === 1 ? " file…" : " files…"));
    reading = 0;
    nextRead = 0;
    readBytes = 0;
    waitingFor.fill(0);
    toRead = chosen;
    readMore();
  }

  // The page reads the files itself, a few at a time, and hands each one's
  // bytes to the worker with the fewest files waiting. It asks no file its
  // size: Chromium takes about a quarter of a millisecond to tell one, as
  // long as reading a small file takes, and handing a file itself to a
  // worker asks it too. Memory stays bounded: a file is read only while
  // those read and not yet checked hold less than mostRead (each is read
  // whole, as the engine checks it).
  const readAtOnce = 8;
  const mostRead = 64 * 1024 * 1024;
  let toRead = [];     // the files of this batch, as chosen
  let nextRead = 0;    // the next of them to read
  let reading = 0;     // files being read
  let readBytes = 0;   // bytes read and not yet checked
  const waitingFor = workers.map(() => 0);  // files handed to each worker and not yet checked
  function readMore() {
    while (reading < readAtOnce && nextRead < toRead.length && readBytes < mostRead) readOne(nextRead++);
  }
  async function readOne(index) {
    const thisBatch = batch;
    const entry = toRead[index];
    const parts = entry.parts ? Array.from({ length: 5 }, (_, n) => entry.parts[n] || null) : [entry.file];
    reading += 1;
    let buffers;
    try {
      buffers = await Promise.all(parts.map((part) => (part ? part.arrayBuffer() : null)));
    } catch (error) {
      // A file gone since it was chosen fails as an error of the page, and
      // the files after it are still read.
      if (thisBatch === batch) {
        reading -= 1;
        readMore();
      }
      throw error;
    }
    if (thisBatch !== batch) return;  // files chosen before the last choice
    reading -= 1;
    const held = buffers.reduce((sum, buffer) => sum + (buffer ? buffer.byteLength : 0), 0);
    const to = waitingFor.indexOf(Math.min(...waitingFor));
    files[index].held = held;
    files[index].worker = to;
    readBytes += held;
    waitingFor[to] += 1;
    workers[to].postMessage({ batch, index, name: entry.name, set: Boolean(entry.parts), buffers },
      buffers.filter((buffer) => buffer));
    readMore();
  }

  // Each message costs what it brings: its file's programs join the report
  // once the files before it are in, and their rows join the table in
  // batches, a few times a second, without touching the rows already there.
  let done = 0;          // files of this batch reported
  let nextFile = 0;      // the first file whose programs are not yet in the report
  let counts = {};       // programs by the verdict shown
  let waiting = [];      // programs in the report whose rows are not yet in the table
  let tableOrder = [];   // programs in the table's order (above allRowsUpTo, not all of them have rows)
  let paged = false;     // the table shows pages: there are more than allRowsUpTo programs
  let page = 0;          // the page shown, when paged
  let onPage = [];       // the programs whose rows the page shows, when paged
  let flushPending = false;
  const reported = (event) => {
    const data = event.data;
    if (data.facts !== undefined) {
      if (knownKind === null) learn(data.facts);  // every worker tells the same
      return;
    }
    if (data.batch !== batch) return;  // files chosen before the last choice
    const file = files[data.index];
    if (!file || file.json !== null) return;
    readBytes -= file.held;
    waitingFor[file.worker] -= 1;
    readMore();
    header = data.header;
    file.json = data.json;
    file.csv = data.csv;
    file.objects = data.json.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));
    file.objects.forEach((object, k) => {
      object.operands = data.operands[k] || [];
      object.bar = data.bars[k] || null;
      // The page reads no archive: its one error row is no program.
      object.shown = object.verdict === "error" && object.entry.length === 0 && archive.test(object.file)
        ? "archive" : object.verdict;
    });
    done += 1;
    for (; nextFile < files.length && files[nextFile].json !== null; nextFile += 1) {
      for (const object of files[nextFile].objects) {
        object.place = programs.length;
        programs.push(object);
        counts[object.shown] = (counts[object.shown] || 0) + 1;
        waiting.push(object);
      }
    }
    if (done === files.length) {
      flush();
      const ms = Math.round(performance.now() - startedAt);
      setStatus("Checked " + files.length + (files.length === 1 ? " file" : " files") + " in " + ms + " ms.");
      return;
    }
    if (!flushPending) {
      flushPending = true;
      // Each batch lays the table out again: the longer it is, the rarer
      // the batches, so that laying it out costs time in proportion to its
      // length; a page costs the same each time.
      setTimeout(flush, paged ? 200 : Math.max(200, tableOrder.length / 2));
    }
  };
  for (const worker of workers) worker.onmessage = reported;

  // The rows of the programs that arrived since the last time, in their
  // place: at the end, or where the chosen order puts them.
  function flush() {
    flushPending = false;
    if (done < files.length) {
      const soFar = programs.length - (counts.archive || 0);
      setStatus("Checked " + number(done) + " of " + number(files.length) + " files, " + number(soFar) +
        (soFar === 1 ? " program" : " programs") + " so far");
    }
    if (paged || tableOrder.length + waiting.length > allRowsUpTo) {
      for (const object of waiting) {
        if (sortKey === null) tableOrder.push(object);
        else tableOrder.splice(placeInTable(object), 0, object);
      }
      waiting = [];
      paged = true;
      showPage();
      $("#summary").textContent = summary();
      return;
    }
    const shown = shownVerdicts();
    const body = $("#report tbody");
    if (sortKey === null) {
      const rows = document.createDocumentFragment();
      for (const object of waiting) {
        rows.append(rowOf(object, shown));
        tableOrder.push(object);
      }
      body.append(rows);
    } else {
      for (const object of waiting) {
        const row = rowOf(object, shown);
        const at = placeInTable(object);
        if (at === tableOrder.length) body.append(row);
        else body.insertBefore(row, tableOrder[at].row);
        tableOrder.splice(at, 0, object);
      }
    }
    waiting = [];
    $("#summary").textContent = summary();
  }

  // Counts of every program, whatever the filters show.
  function summary() {
    const count = (verdict) => counts[verdict] || 0;
    const checked = programs.length - count("archive");
    const archives = count("archive");
    return checked + (checked === 1 ? " program" : " programs") + ": " + count("incompatible") +
      " incompatible, " + count("compatible") + " compatible, " + count("none") + " no hits, " +
      count("error") + (count("error") === 1 ? " error" : " errors") +
      (archives === 0 ? "" : "; " + archives + (archives === 1 ? " archive" : " archives") + " not opened");
  }

  function sortValue(object, key) {
    if (key === "program") return object.entry.join(" / ");
    if (key === "file") return object.file;
    if (key === "verdict") return ["incompatible", "error", "archive", "compatible", "none"].indexOf(object.shown);
    // Error rows have no counts: after every count, whichever way.
    return object.verdict === "error" ? (ascending ? Infinity : -Infinity) : object[key];
  }

  // The program column: its names inside the file, or the file's own name.
  function programName(object) {
    if (object.entry.length > 0) return object.entry.join(" / ");
    return object.file.slice(object.file.lastIndexOf("/") + 1);
  }

  // A path that wraps only after a "/".
  function pathCell(row, path) {
    const td = cell(row, "", "path");
    path.split("/").forEach((part, k, parts) => {
      const span = document.createElement("span");
      span.textContent = part + (k + 1 < parts.length ? "/" : "");
      td.append(span);
      if (k + 1 < parts.length) td.append(document.createElement("wbr"));
    });
    return td;
  }

  function cell(row, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    row.append(td);
    return td;
  }

  // The checked program's bytes as a bar: how much of each part its code
  // reaches, and a mark where each hit lies (red: incompatible).
  function codeMap(object) {
    const load = object.unpacked ? object.unpacked.load : object.load;
    const bytes = (object.unpacked ? object.unpacked.size : object.size) - 2;
    const map = document.createElement("div");
    map.className = "code-map";
    map.setAttribute("role", "img");
    map.setAttribute("aria-label", "code map: " + Math.round(object.code_share * 100) + "% of the bytes reached as code");
    for (const share of object.bar) {
      const part = document.createElement("span");
      part.style.opacity = String(0.15 + 0.85 * share / 255);
      map.append(part);
    }
    for (const hit of object.hits) {
      const mark = document.createElement("i");
      mark.className = hit.compatible ? "compatible" : "incompatible";
      mark.style.left = (100 * ((hit.address - load) & 0xFFFF) / Math.max(1, bytes)) + "%";
      mark.title = hex(hit.address, 4) + " " + hit.name + ": " + (placeWords[hit.place] || hit.place);
      map.append(mark);
    }
    return map;
  }

  function hitsRow(object, span) {
    const row = document.createElement("tr");
    row.className = "hits";
    row.hidden = true;
    const td = document.createElement("td");
    td.colSpan = span;
    // The top level is the program checked: for a packed one, what it
    // unpacks to, whose bytes have no offset in the file.
    const hits = object.hits;
    if (object.bar) td.append(codeMap(object));
    if (hits.length === 0) {
      td.textContent = object.shown === "archive" ? "archive: use kavrocheck on the command line"
        : object.verdict === "error" ? object.error : "No hits.";
    } else {
      const table = document.createElement("table");
      const head = table.createTHead().insertRow();
      for (const title of ["Offset", "Address", "Instruction", "Name", "KAVRO", "Place"]) {
        const th = document.createElement("th");
        th.scope = "col";
        th.textContent = title;
        head.append(th);
      }
      const body = table.createTBody();
      hits.forEach((hit, k) => {
        const line = body.insertRow();
        cell(line, hit.offset === null ? "-" : hex(hit.offset, 4));
        cell(line, hex(hit.address, 4));
        cell(line, hit.mnemonic + " " + (object.operands[k] || hex(hit.operand, 4)));
        cell(line, hit.name);
        cell(line, hit.compatible ? "compatible" : "incompatible");
        cell(line, placeWords[hit.place] || hit.place);
      });
      td.append(table);
    }
    row.append(td);
    return row;
  }

  function shownVerdicts() {
    return new Set([...document.querySelectorAll("[data-filter]")].filter((box) => box.checked)
      .map((box) => box.dataset.filter));
  }

  // The chosen order of a and b by their values x and y; programs that
  // compare equal keep the report's.
  function inOrder(x, y, a, b) {
    const by = x < y ? -1 : x > y ? 1 : 0;
    return (ascending ? by : -by) || a.place - b.place;
  }
  function compare(a, b) {
    return inOrder(sortValue(a, sortKey), sortValue(b, sortKey), a, b);
  }

  // A program's row, made once; its hits' row only when first opened.
  function rowOf(object, shown) {
    const row = document.createElement("tr");
    object.row = row;
    object.details = null;
    row.className = "program";
    row.dataset.verdict = object.shown;
    row.tabIndex = 0;
    row.setAttribute("aria-expanded", "false");
    row.hidden = !shown.has(object.shown);
    const first = cell(row, "");
    if (object.hits.length > 0) {
      row.classList.add("has-hits");
      const marker = document.createElement("span");
      marker.className = "toggle";
      marker.setAttribute("aria-hidden", "true");
      first.append(marker);
    }
    const badge = document.createElement("span");
    badge.className = "badge " + object.shown;
    badge.textContent = verdictWords[object.shown] + (confidenceMarks[object.confidence] || "");
    if (object.confidence) badge.title = object.confidence;
    first.append(badge);
    const program = cell(row, programName(object));
    const message = (text, className) => {
      const div = document.createElement("div");
      div.className = className;
      div.textContent = text;
      program.append(div);
    };
    if (object.shown === "archive") message("archive: use kavrocheck on the command line", "message");
    else if (object.verdict === "error") message(object.error, "message");
    if (object.note) message("note: " + object.note, "note");
    if (object.unpacked) {
      const stages = object.unpacked.stages;
      message("unpacked, " + stages + (stages === 1 ? " stage" : " stages"), "message");
    }
    pathCell(row, object.file);
    for (const column of columns) cell(row, object.verdict === "error" ? "-" : String(object[column]), "count");
    const toggle = () => {
      const open = row.getAttribute("aria-expanded") !== "true";
      row.setAttribute("aria-expanded", String(open));
      if (!object.details) {
        object.details = hitsRow(object, 3 + columns.length);
        row.after(object.details);
      }
      object.details.hidden = !open;
    };
    row.addEventListener("click", toggle);
    row.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        toggle();
      }
    });
    return row;
  }

  // Where object goes among the rows in the table (after those equal to it).
  function placeInTable(object) {
    let low = 0, high = tableOrder.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compare(tableOrder[middle], object) <= 0) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  // The page of the programs the filters show, with its rows made as they
  // are first shown; when nothing on it changed, the rows stay as they are.
  function showPage() {
    const shown = shownVerdicts();
    const list = tableOrder.filter((object) => shown.has(object.shown));
    const pages = Math.max(1, Math.ceil(list.length / pageSize));
    page = Math.min(page, pages - 1);
    const first = page * pageSize;
    const slice = list.slice(first, first + pageSize);
    if (slice.length !== onPage.length || slice.some((object, k) => object !== onPage[k])) {
      const rows = document.createDocumentFragment();
      for (const object of slice) {
        if (!object.row) rowOf(object, shown);
        object.row.hidden = false;
        rows.append(object.row);
        if (object.details) rows.append(object.details);
      }
      $("#report tbody").replaceChildren(rows);
      onPage = slice;
    }
    $("#pager").hidden = false;
    $("#page-status").textContent = list.length === 0 ? "No programs shown" :
      "Programs " + number(first + 1) + "\u2013" + number(first + slice.length) + " of " + number(list.length) +
      (list.length < tableOrder.length ? " shown (" + number(tableOrder.length) + " in all)" : "");
    $("#page-first").disabled = $("#page-previous").disabled = page === 0;
    $("#page-last").disabled = $("#page-next").disabled = page + 1 >= pages;
  }

  // A filter shows or hides rows; nothing is made again.
  function filter() {
    if (paged) {
      page = 0;
      showPage();
      return;
    }
    const shown = shownVerdicts();
    for (const object of tableOrder) {
      const hidden = !shown.has(object.shown);
      if (object.row.hidden !== hidden) object.row.hidden = hidden;
      if (object.details) object.details.hidden = hidden || object.row.getAttribute("aria-expanded") !== "true";
    }
  }

  // A sort moves the rows there are into the new order. Each program's
  // value is taken once, not at every comparison.
  function sort() {
    const values = new Map(tableOrder.map((object) => [object, sortValue(object, sortKey)]));
    tableOrder.sort((a, b) => inOrder(values.get(a), values.get(b), a, b));
    if (paged) {
      page = 0;
      showPage();
    } else {
      const rows = document.createDocumentFragment();
      for (const object of tableOrder) {
        rows.append(object.row);
        if (object.details) rows.append(object.details);
      }
      $("#report tbody").append(rows);
    }
    for (const th of document.querySelectorAll("#report > thead th")) {
      const key = th.querySelector("button").dataset.sort;
      if (key === sortKey) th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
      else th.removeAttribute("aria-sort");
    }
  }

  function save(text, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  $("#save-json").addEventListener("click", () =>
    save(files.map((f) => f.json || "").join(""), "kavrocheck.jsonl", "application/jsonl"));
  $("#save-csv").addEventListener("click", () =>
    save(header + files.map((f) => f.csv).join(""), "kavrocheck.csv", "text/csv"));
  for (const box of document.querySelectorAll("[data-filter]")) box.addEventListener("change", filter);
  $("#page-previous").addEventListener("click", () => {
    page -= 1;
    showPage();
  });
  $("#page-next").addEventListener("click", () => {
    page += 1;
    showPage();
  });
  $("#page-first").addEventListener("click", () => {
    page = 0;
    showPage();
  });
  $("#page-last").addEventListener("click", () => {
    page = Infinity;  // showPage stops at the last
    showPage();
  });
  for (const button of document.querySelectorAll("[data-sort]")) {
    button.addEventListener("click", () => {
      ascending = sortKey === button.dataset.sort ? !ascending : true;
      sortKey = button.dataset.sort;
      sort();
    });
  }

  // Files as chosen: each by its bare name.
  $("#files").addEventListener("change", (event) => {
    check([...event.target.files].map((file) => ({ name: file.name, file })));
  });

  // A folder: its files of known kinds by their paths inside it, in byte
  // order of those paths, as kavrocheck walks a folder.
  function inFolder(entries) {
    return entries.filter((entry) => knownKind.test(entry.name) || zipCodePart.test(entry.name)).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }
  $("#folder").addEventListener("change", async (event) => {
    await engineReady;
    const entries = [...event.target.files].map((file) => {
      const path = file.webkitRelativePath || file.name;
      return { name: path.includes("/") ? path.slice(path.indexOf("/") + 1) : path, file };
    });
    check(inFolder(entries));
  });

  // Drops: files by their names, folders walked.
  async function walk(entry, prefix, into) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      into.push({ name: prefix + entry.name, file });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batchOf = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batchOf.length === 0) break;
      for (const child of batchOf) await walk(child, prefix + entry.name + "/", into);
    }
  }
  const drop = $("#drop");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", async (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const items = [...event.dataTransfer.items].map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    if (items.some((entry) => entry && entry.isDirectory)) {
      await engineReady;
      const plain = [], walked = [];
      for (const entry of items) {
        if (!entry) continue;
        if (entry.isDirectory) {
          const inside = [];
          await walk(entry, "", inside);
          walked.push(...inFolder(inside.map((e) => ({ name: e.name.slice(e.name.indexOf("/") + 1), file: e.file }))));
        } else {
          plain.push(await new Promise((resolve, reject) => entry.file((file) => resolve({ name: file.name, file }), reject)));
        }
      }
      check([...plain, ...walked]);
    } else {
      check([...event.dataTransfer.files].map((file) => ({ name: file.name, file })));
    }
  });
  drop.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      $("#files").click();
    }
  });
})();
