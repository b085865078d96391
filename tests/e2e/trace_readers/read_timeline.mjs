// Loads a timeline (a trace-event document) the way two viewers do, and prints what each made of
// it as one JSON object: for "speedscope" (its own page, in headless Chromium) and for
// "trace_engine" (the performance panel's trace model, under Node), the warnings and errors it
// printed, and each track's slices as it nested them.
//
//   {"speedscope": {"messages": [...], "tracks": {"1": [{"name", "depth", "begin", "end"}]}},
//    "trace_engine": {...}}
//
// Times are the document's microseconds. speedscope leaves out slices of no length.
//
// usage: node read_timeline.mjs TRACE_FILE
// The browser is the first of chromium, chromium-browser and google-chrome on PATH, or the one
// CHROME_PATH names.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as Trace from '@paulirish/trace_engine';
import { chromium } from 'playwright-core';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SPEEDSCOPE_PAGE = path.join(HERE, 'node_modules', 'speedscope', 'dist', 'release', 'index.html');
const WAIT_MS = 30000;

function findBrowser() {
  if (process.env.CHROME_PATH) {
    return process.env.CHROME_PATH;
  }
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('no chromium on PATH (scripts/setup.sh installs it); CHROME_PATH may name one');
}

// Nests a track's open and close events as speedscope's export gives them.
function nestSpeedscopeProfile(profile, frameNames, offset) {
  const slices = [];
  const open = [];
  for (const event of profile.events) {
    if (event.type === 'O') {
      const slice = {name: frameNames[event.frame], depth: open.length, begin: event.at + offset};
      open.push(slice);
      slices.push(slice);
    } else {
      const slice = open.pop();
      if (slice !== undefined) {
        slice.end = event.at + offset;
      }
    }
  }
  return slices;
}

async function readWithSpeedscope(tracePath, events) {
  const messages = [];
  // speedscope names a frame by its event's name and arguments, and counts each track's times
  // from the first event of the track.
  const nameOfFrame = new Map();
  const firstOfTrack = new Map();
  for (const event of events) {
    if (event.ph !== 'X') {
      continue;
    }
    nameOfFrame.set(event.args ? `${event.name} ${JSON.stringify(event.args)}` : event.name,
                    event.name);
    firstOfTrack.set(event.tid, Math.min(firstOfTrack.get(event.tid) ?? Infinity, event.ts));
  }
  // The page loads a profile from a script it is pointed at, as speedscope's own command does;
  // the script also catches the export speedscope makes on Ctrl+S instead of downloading it.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'timeline-speedscope-'));
  const loader = path.join(folder, 'load.js');
  fs.writeFileSync(loader, `
    window.timelineExport = new Promise(resolve => {
      URL.createObjectURL = blob => { blob.text().then(resolve); return 'about:blank'; };
    });
    HTMLAnchorElement.prototype.click = function () {};
    speedscope.loadFileFromBase64(${JSON.stringify(path.basename(tracePath))},
                                  ${JSON.stringify(fs.readFileSync(tracePath).toString('base64'))});
  `);
  const browser = await chromium.launch({executablePath: findBrowser(), args: ['--disable-gpu']});
  try {
    const page = await browser.newPage();
    let imported = false;
    page.on('console', message => {
      const text = message.text();
      if (message.type() === 'timeEnd' || text.startsWith('import:')) {
        imported = true;
      }
      // The GL driver's notes come from the browser's drawing of the page, not from the file.
      if ((message.type() === 'warning' || message.type() === 'error') &&
          !text.startsWith('[.WebGL-')) {
        messages.push(text);
      }
    });
    page.on('pageerror', error => messages.push(`page error: ${error.message}`));
    await page.goto(`file://${SPEEDSCOPE_PAGE}#localProfilePath=${loader}`);
    const deadline = Date.now() + WAIT_MS;
    while (!imported && Date.now() < deadline) {
      await page.waitForTimeout(50);
    }
    let exported = null;
    while (exported === null && Date.now() < deadline) {
      await page.keyboard.press('Control+s');
      exported = await page.evaluate(
          () => Promise.race([window.timelineExport, new Promise(r => setTimeout(() => r(null), 250))]));
    }
    if (exported === null) {
      messages.push('speedscope did not import the timeline');
      return {messages, tracks: {}};
    }
    const file = JSON.parse(exported);
    const frameNames = file.shared.frames.map(frame => nameOfFrame.get(frame.name) ?? frame.name);
    const tracks = {};
    for (const profile of file.profiles) {
      const track = Number(/\(tid (\d+)\)$/.exec(profile.name)?.[1]);
      tracks[track] = nestSpeedscopeProfile(profile, frameNames, firstOfTrack.get(track) ?? 0);
    }
    return {messages, tracks};
  } finally {
    await browser.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

async function readWithTraceEngine(events) {
  const messages = [];
  const kept = {warn: console.warn, error: console.error};
  console.warn = (...parts) => messages.push(parts.join(' '));
  console.error = (...parts) => messages.push(parts.join(' '));
  let data;
  try {
    const model = Trace.TraceModel.Model.createWithAllHandlers();
    await model.parse(structuredClone(events));
    data = model.parsedTrace().data;
  } finally {
    Object.assign(console, kept);
  }
  for (const warning of data.Warnings.perWarning.keys()) {
    messages.push(`warning ${warning}`);
  }
  const tracks = {};
  for (const process of data.Renderer.processes.values()) {
    for (const [track, thread] of process.threads) {
      const slices = [];
      const walk = (node, depth) => {
        slices.push({
          name: node.entry.name,
          depth,
          begin: node.entry.ts,
          end: node.entry.ts + (node.entry.dur ?? 0),
        });
        node.children.forEach(child => walk(child, depth + 1));
      };
      (thread.tree?.roots ?? []).forEach(root => walk(root, 0));
      tracks[track] = slices;
    }
  }
  return {messages, tracks};
}

const tracePath = process.argv[2];
const events = JSON.parse(fs.readFileSync(tracePath, 'utf8')).traceEvents;
const readings = {
  speedscope: await readWithSpeedscope(tracePath, events),
  trace_engine: await readWithTraceEngine(events),
};
process.stdout.write(JSON.stringify(readings) + '\n');
