// Drives build/web/kavrocheck.html in the system's Chromium, opened from
// disk: gives it a disk image made with cc1541, a program file and a
// damaged image and a packed program, and checks its rows and its saved JSON Lines and CSV
// against kavrocheck on the same files. Also checks that the page makes no
// network request, and prints the time from choosing the files to the rows.
//   node web/test/page.test.mjs   (KAVROCHECK: the program; default build/ci/kavrocheck)
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const top = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const page = join(top, "build/web/kavrocheck.html");
const kavrocheck = process.env.KAVROCHECK
  ? resolve(process.env.KAVROCHECK)
  : [join(top, "build/ci/kavrocheck"), join(top, "build/release/kavrocheck")].find(existsSync);
let failures = 0;
const check = (ok, what) => {
  console.log((ok ? "ok - " : "not ok - ") + what);
  if (!ok) failures += 1;
};

function findChromium() {
  for (const name of [process.env.CHROMIUM, "chromium", "chromium-browser", "google-chrome"]) {
    if (!name) continue;
    const found = spawnSync("sh", ["-c", `command -v "${name}"`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  throw new Error("no Chromium on PATH (Debian: chromium), or set CHROMIUM");
}

if (!existsSync(page)) throw new Error(`${page} is missing: cmake --workflow --preset web`);
if (!kavrocheck) throw new Error("no kavrocheck built: cmake --workflow --preset ci, or set KAVROCHECK");

const work = mkdtempSync(join(tmpdir(), "kavrocheck-page-"));
try {
  copyFileSync(join(top, "samples/demo.prg"), join(work, "demo.prg"));
  const code = Buffer.alloc(3000);
  for (let i = 0; i + 6 <= code.length; i += 7) code.set([0x20, 0xd8, 0xff, 0x8d, 0x18, 0x03], i);
  writeFileSync(join(work, "tool.prg"), Buffer.concat([Buffer.from([0x00, 0xc0]), code]));
  execFileSync("cc1541", ["-f", "demo", "-w", "demo.prg", "-f", "tool", "-w", "tool.prg", "games.d64"], { cwd: work, stdio: "ignore" });
  writeFileSync(join(work, "broken.d64"), readFileSync(join(work, "games.d64")).subarray(0, 100000));
  // A packed program: a SYS line and code that copies a program (JSR LISTEN,
  // STA $BA, RTS, stored with every bit flipped) to $2000 and jumps there.
  writeFileSync(join(work, "packed.prg"), Buffer.from([
    0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x9e, 0x32, 0x30, 0x36, 0x31, 0x00, 0x00, 0x00, 0xa2, 0x00, 0xbd, 0x1f, 0x08,
    0x49, 0xff, 0x9d, 0x00, 0x20, 0xe8, 0xe0, 0x06, 0xd0, 0xf3, 0x4c, 0x00, 0x20, 0xdf, 0x4e, 0x00, 0x7a, 0x45, 0x9f]));
  // A long name with hyphens, which must not wrap at them.
  const long = "a-very-long-file-name-with-many-hyphens-in-it-that-could-wrap-at-each-one-of-them.prg";
  copyFileSync(join(work, "demo.prg"), join(work, long));
  // The disk and tape kinds read through a D64 or as tapes: a G64 from
  // cc1541, a TAP from the test writer, a Zip-Code set from disk2zip
  // (its four files given together, read as one disk).
  execFileSync("cc1541", ["-f", "demo", "-w", "demo.prg", "-g", "games.g64", "plain.d64"], { cwd: work, stdio: "ignore" });
  execFileSync("python3", [join(top, "tests/e2e/image_writers.py"), "tap", "games.tap", "--jitter", "0.03", "DEMO=demo.prg"], { cwd: work });
  execFileSync("disk2zip", ["games.d64", "set"], { cwd: work, stdio: "ignore" });
  const names = ["games.d64", "demo.prg", "broken.d64", "packed.prg", long, "games.g64", "games.tap",
    "1!set", "2!set", "3!set", "4!set"];
  const run = (format) => {
    const result = spawnSync(kavrocheck, ["--quiet", `--format=${format}`, ...(format === "json" ? ["--hits"] : []), ...names],
      { cwd: work, encoding: "utf8" });
    if (result.error) throw result.error;
    return result.stdout;
  };
  const expectedJson = run("json");
  const expectedCsv = run("csv");
  const objects = expectedJson.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));

  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ acceptDownloads: true });
  const tab = await context.newPage();
  const outside = [];
  tab.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) outside.push(request.url());
  });
  const problems = [];
  tab.on("pageerror", (error) => problems.push(String(error)));
  await tab.goto(pathToFileURL(page).href);

  const started = Date.now();
  await tab.setInputFiles("#files", names.map((name) => join(work, name)));
  // Locators only: the page's own policy allows no eval, which a function
  // run in the page would need.
  const rows = tab.locator("tr[data-verdict]");
  await tab.locator("#status", { hasText: / files in \d+ ms\.$/ }).waitFor({ timeout: 20000 });
  console.log(`rows after ${Date.now() - started} ms`);

  const verdicts = [];
  for (let i = 0; i < (await rows.count()); i += 1) verdicts.push(await rows.nth(i).getAttribute("data-verdict"));
  check(JSON.stringify(verdicts) === JSON.stringify(objects.map((o) => o.verdict)), "one row per program, with its verdict, in order");
  const summary = await tab.locator("#summary").textContent();
  const summaryWanted = `${objects.length} programs: ${objects.filter((o) => o.verdict === "incompatible").length} incompatible, ` +
    `${objects.filter((o) => o.verdict === "compatible").length} compatible, ${objects.filter((o) => o.verdict === "none").length} no hits, ` +
    `${objects.filter((o) => o.verdict === "error").length} error${objects.filter((o) => o.verdict === "error").length === 1 ? "" : "s"}`;
  check(summary === summaryWanted, "the summary line: " + summary);

  // Error rows have no counts; plain files are named in the program column.
  const brokenRow = rows.filter({ hasText: "broken.d64" });
  check(JSON.stringify(await brokenRow.locator("td.count").allTextContents()) === JSON.stringify(["-", "-", "-", "-", "-"]),
    "an error row shows - for its counts");
  const demoRow = rows.filter({ has: tab.locator("td.path", { hasText: /^demo\.prg$/ }) });
  check(await demoRow.locator("td").nth(1).textContent() === "demo.prg", "a plain file's program is named by its file");
  const withHits = objects.filter((o) => o.hits.length > 0).length;
  check(await tab.locator("tr.program .toggle").count() === withHits, "an open/close marker on each row with hits");

  // The filters choose rows, as --show does; the counts stay those of all.
  await tab.locator("[data-filter='incompatible']").uncheck();
  const visible = await tab.locator("tr[data-verdict]:visible").count();
  check(visible === objects.filter((o) => o.verdict !== "incompatible").length, "a filter hides its rows");
  check(await tab.locator("#summary").textContent() === summaryWanted, "and leaves the summary of every program");
  await tab.locator("[data-filter='incompatible']").check();

  // Paths wrap at "/" only: the long hyphenated name stays on one line.
  const longSpan = tab.locator("td.path span", { hasText: long });
  const shortSpan = demoRow.locator("td.path span");
  check((await longSpan.boundingBox()).height === (await shortSpan.boundingBox()).height,
    "a file name does not wrap at its hyphens");

  // Narrow screens: no sideways scrolling, each checkbox beside its label.
  const cdp = await context.newCDPSession(tab);
  const widths = async () => {
    const value = async (expression) => (await cdp.send("Runtime.evaluate", { expression, returnByValue: true })).result.value;
    return [await value("document.documentElement.scrollWidth"), await value("innerWidth")];
  };
  for (const width of [1280, 360]) {
    await tab.setViewportSize({ width, height: 800 });
    const [scrollWidth, innerWidth] = await widths();
    check(scrollWidth <= innerWidth, `at ${width} px the page does not scroll sideways (${scrollWidth} <= ${innerWidth})`);
    let together = true;
    for (const label of await tab.locator(".filters label").all()) {
      const box = await label.boundingBox(), input = await label.locator("input").boundingBox();
      if (Math.abs(box.y - input.y) > box.height) together = false;
    }
    check(together, `at ${width} px each filter's checkbox stays with its label`);
  }
  await tab.setViewportSize({ width: 1280, height: 800 });

  const packedRow = rows.filter({ hasText: "packed.prg" });
  check(await packedRow.locator(".message").textContent() === "unpacked, 1 stage", "a packed program is marked unpacked");
  const packedCounts = await packedRow.locator("td.count").allTextContents();
  check(JSON.stringify(packedCounts) === JSON.stringify(["1", "0", "0", "0", "1"]), "and shows its unpacked program's counts");

  const saved = async (button) => {
    const [download] = await Promise.all([tab.waitForEvent("download"), tab.click(button)]);
    return readFileSync(await download.path(), "utf8");
  };
  check(await saved("#save-json") === expectedJson, "saved JSON Lines are what kavrocheck --format=json --hits prints");
  check(await saved("#save-csv") === expectedCsv, "saved CSV is what kavrocheck --format=csv prints");

  // A row opens to its hits, by keyboard too.
  await rows.first().focus();
  await tab.keyboard.press("Enter");
  const hits = await tab.locator("tr.hits:not([hidden]) tbody tr").count();
  check(hits === objects[0].hits.length, "a row opens to its hit lines");
  // With the checked program's code map: its parts, a mark per hit, and
  // each hit's place.
  const openMap = tab.locator("tr.hits:not([hidden]) .code-map");
  check(await openMap.locator("span").count() === 64 && await openMap.locator("i").count() === objects[0].hits.length,
    "its details show the program's code map with a mark for each hit");
  const places = await tab.locator("tr.hits:not([hidden]) tbody tr td:nth-child(6)").allTextContents();
  const placeWords = { code: "code", operand: "inside an instruction", unreached: "not reached", "not traced": "not traced" };
  check(JSON.stringify(places) === JSON.stringify(objects[0].hits.map((h) => placeWords[h.place])),
    "and the place of each hit: " + places.join(", "));
  // How sure each verdict is: a program with no entry point is not traced.
  const badges = await tab.locator("tr.program .badge").allTextContents();
  const marks = { confirmed: "", unconfirmed: "?", contradicted: " (data?)" };
  const wanted = objects.map((o) => ({ incompatible: "incompatible", compatible: "compatible", none: "no hits", error: "error" })[o.verdict]
    + (marks[o.confidence] || ""));
  check(JSON.stringify(badges) === JSON.stringify(wanted) && badges.some((b) => b.endsWith("?")),
    "each verdict says how sure it is: " + badges.join(", "));

  // Sorting changes the table, never the saved report.
  await tab.click("button[data-sort='file']");
  check(await saved("#save-json") === expectedJson, "the saved report keeps the order the files were given");

  // An archive, which the page does not open: one notice, and a row of its
  // own that is no error.
  execFileSync("zip", ["-q", "games.zip", "demo.prg"], { cwd: work });
  execFileSync("zip", ["-q", "more.zip", "tool.prg"], { cwd: work });
  await tab.setInputFiles("#files", ["games.zip", "more.zip", "demo.prg"].map((name) => join(work, name)));
  await tab.locator("#status", { hasText: "Checked 3 files in" }).waitFor({ timeout: 20000 });
  const archiveRows = tab.locator("tr[data-verdict='archive']");
  check(await archiveRows.count() === 2, "each archive has a row marked archive");
  check((await archiveRows.first().locator(".message").textContent()) === "archive: use kavrocheck on the command line",
    "which says to use kavrocheck");
  check(await tab.locator("#notice:visible").count() === 1, "one notice for all the archives");
  const archiveSummary = await tab.locator("#summary").textContent();
  check(archiveSummary === "1 program: 1 incompatible, 0 compatible, 0 no hits, 0 errors; 2 archives not opened",
    "archives are counted apart from programs and errors: " + archiveSummary);

  // Thousands of files at once: the counts of all, the table in pages of
  // 100 rows, and the time it took printed once all rows are in (measured
  // in bench/page.mjs, not asserted here).
  const many = [];
  for (let i = 0; i < 2000; i += 1) {
    const name = join(work, `many${String(i).padStart(4, "0")}.prg`);
    writeFileSync(name, Buffer.from([0x01, 0x08, 0x20, i % 2 ? 0xb1 : 0xd5, 0xff, i & 0xff, i >> 8]));
    many.push(name);
  }
  const manyStarted = Date.now();
  await tab.setInputFiles("#files", many);
  await tab.locator("#status", { hasText: /^Checked 2000 files in \d+ ms\.$/ }).waitFor({ timeout: 120000 });
  console.log(`2000 files: ${await tab.locator("#status").textContent()} (${Date.now() - manyStarted} ms with the upload)`);
  check(await tab.locator("#summary").textContent() === "2000 programs: 1000 incompatible, 1000 compatible, 0 no hits, 0 errors",
    "and the counts of all of them");
  const pageStatus = () => tab.locator("#page-status").textContent();
  const paths = async () => rows.locator("td.path").allTextContents();
  check(await rows.count() === 100 && (await pageStatus()) === "Programs 1\u2013100 of 2,000",
    "a page of 100 rows: " + (await pageStatus()));
  // The table is still sorted by file, as chosen above; a click turns it.
  await tab.click("button[data-sort='file']");
  const way = await tab.locator("#report > thead th[aria-sort]").getAttribute("aria-sort");
  const ordered = (i) => `many${String(way === "descending" ? 1999 - i : i).padStart(4, "0")}.prg`;
  check((await paths())[0] === ordered(0), `sorted ${way}, ${(await paths())[0]} comes first`);
  await tab.click("#page-next");
  const second = await paths();
  check(second.length === 100 && second[0] === ordered(100) && second[99] === ordered(199),
    "the next page goes on where the first ended: " + second[0]);
  check((await pageStatus()) === "Programs 101\u2013200 of 2,000", "and says so");
  // A filter takes the page back to the first of what it shows.
  await tab.locator("[data-filter='compatible']").uncheck();
  check((await pageStatus()) === "Programs 1\u2013100 of 1,000 shown (2,000 in all)", "filtered: " + (await pageStatus()));
  check((await rows.evaluateAll((all) => all.filter((row) => row.dataset.verdict !== "incompatible").length)) === 0,
    "only the rows the filters show");
  await tab.locator("#page-last").click();
  check(await tab.locator("#page-next").isDisabled() && (await pageStatus()).startsWith("Programs 901\u20131,000 of 1,000"),
    "the last page, and none after it");
  await tab.locator("#page-first").click();
  check((await pageStatus()).startsWith("Programs 1\u2013100 of 1,000"), "and back to the first");
  await tab.locator("[data-filter='compatible']").check();

  check(outside.length === 0, "no network request" + (outside.length ? ": " + outside.join(", ") : ""));
  check(problems.length === 0, "no script error" + (problems.length ? ": " + problems.join("; ") : ""));
  await browser.close();
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? "all passed" : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
