// The web page on many files, in headless Chromium: N small program files
// given at once to #files, the time until the status reads "Checked N files
// in T ms.", then a click on the first sort button and on the first filter
// box, each timed to the next frame.
//   node bench/page.mjs [FILES...]   (default 1000 2000 4000 10000; build the page first:
//                                    cmake --workflow --preset web; needs web/node_modules: cd web && npm ci)
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { cpus, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const top = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(top, "web/package.json"))("playwright-core");
const counts = process.argv.slice(2).map(Number);
if (counts.length === 0) counts.push(1000, 2000, 4000, 10000);
const chromiumPath = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).stdout.trim();
if (!chromiumPath) throw new Error("no Chromium on PATH (Debian: chromium)");

// A program of a few hundred bytes: a SYS line, start-up code and a few
// hits, different in each file.
function program(i) {
  const body = [0x0b, 0x08, 0x0a, 0x00, 0x9e, 0x32, 0x30, 0x36, 0x31, 0x00, 0x00, 0x00,
    0xa2, 0x00, 0xbd, 0x00, 0x09, 0x9d, 0x00, 0x04, 0xe8, 0xd0, 0xf7, 0x20, 0xd2, 0xff, 0x60];
  for (let k = 0; k < 200 + (i % 300); k += 1) body.push((i * 7 + k * 13) & 0xff);
  if (i % 3 === 0) body.push(0x20, 0xb1, 0xff);
  if (i % 5 === 0) body.push(0x8d, 0x18, 0x03);
  return Buffer.from([0x01, 0x08, ...body]);
}

const work = mkdtempSync(join(tmpdir(), "kavrocheck-page-bench-"));
const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--disable-gpu", "--no-first-run"] });
try {
  console.log(`machine: ${cpus().length} processors, ${cpus()[0].model}; ${new Date().toISOString().slice(0, 10)}`);
  console.log("| files | until the status says done | click on sort | click on filter |");
  console.log("|---|---|---|---|");
  for (const count of counts) {
    const names = [];
    for (let i = 0; i < count; i += 1) {
      const name = join(work, `p${String(i).padStart(5, "0")}.prg`);
      writeFileSync(name, program(i));
      names.push(name);
    }
    const tab = await browser.newPage();
    await tab.goto(pathToFileURL(join(top, "build/web/kavrocheck.html")).href);
    const started = Date.now();
    await tab.setInputFiles("#files", names);
    await tab.locator("#status", { hasText: `Checked ${count} files in` }).waitFor({ timeout: 600000 });
    const wall = Date.now() - started;
    const status = await tab.locator("#status").textContent();
    // Timed inside the page, from the click to the next frame, so that the
    // driver's own round trips do not count.
    const timed = (selector) => tab.evaluate((chosen) => new Promise((done) => {
      const t = performance.now();
      document.querySelector(chosen).click();
      requestAnimationFrame(() => setTimeout(() => done(Math.round(performance.now() - t)), 0));
    }), selector);
    const sort = await timed("button[data-sort]");
    const filter = await timed("[data-filter]");
    console.log(`| ${count} | ${wall} ms ("${status}") | ${sort} ms | ${filter} ms |`);
    await tab.close();
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
