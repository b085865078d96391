// Reads JUnit documents with the readers CI servers and report tools use, and prints what each
// one makes of them as one JSON object: per reader, the counts of passed, failed and skipped
// cases and the names it saw. Counts a reader takes from the attributes and counts it takes
// from the elements are given apart ("attributes" and "elements"), so that a document whose
// attributes disagree with its elements shows.
//
// usage: node read_totals.mjs [--merge MERGED_OUTPUT] DOCUMENT...
// Every document is read on its own by each reader ("documents", in order); with --merge,
// junit-report-merger merges them all into MERGED_OUTPUT, which every other reader then reads
// too ("merged").
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { createRequire } from 'node:module'

import { parse as junit2json } from 'junit2json'
import { convertJUnitToCTRFReport } from 'junit-to-ctrf'
import { mergeFiles } from 'junit-report-merger'
import xunitViewerParse from 'xunit-viewer/src/cli/parse.js'

const require = createRequire(import.meta.url)
const testResultsParser = require('test-results-parser')

function counts () {
  return { passed: 0, failed: 0, skipped: 0 }
}

// junit2json: the document as an object, attributes and elements as they stand.
async function readJunit2json (file) {
  const document = await junit2json(fs.readFileSync(file, 'utf8'))
  const attributes = counts()
  const elements = counts()
  const names = []
  for (const suite of document.testsuite ?? []) {
    attributes.failed += suite.failures ?? 0
    attributes.skipped += suite.skipped ?? 0
    attributes.passed += (suite.tests ?? 0) - (suite.failures ?? 0) - (suite.errors ?? 0) -
      (suite.skipped ?? 0)
    attributes.failed += suite.errors ?? 0
    for (const testcase of suite.testcase ?? []) {
      names.push(testcase.name)
      if (testcase.failure || testcase.error) elements.failed += 1
      else if (testcase.skipped) elements.skipped += 1
      else elements.passed += 1
    }
  }
  return { attributes, elements, names }
}

// xunit-viewer: each case's status, as its report page and its console summary count them.
async function readXunitViewer (file) {
  const parsed = await xunitViewerParse(fs.readFileSync(file, 'utf8'))
  const elements = counts()
  const names = []
  for (const suite of Object.values(parsed.suites)) {
    for (const test of Object.values(suite.tests)) {
      names.push(test.name)
      // A case that passed after failed tries has a status of its own, which is no failure.
      if (test.status === 'failure' || test.status === 'error') elements.failed += 1
      else if (test.status === 'skipped') elements.skipped += 1
      else if (test.status === 'passed' || test.status === 'flakyFailure') elements.passed += 1
      else throw new Error(`xunit-viewer: ${test.name} has the status ${test.status}`)
    }
  }
  return { elements, names }
}

// test-results-parser: its totals (taken from the suites' attributes) and each case's status.
async function readTestResultsParser (file) {
  const result = testResultsParser.parse({ type: 'junit', files: [file] })
  const attributes = {
    passed: result.passed,
    failed: result.failed + result.errors,
    skipped: result.skipped
  }
  const elements = counts()
  const names = []
  for (const suite of result.suites) {
    for (const testcase of suite.cases) {
      names.push(testcase.name)
      if (testcase.status === 'FAIL') elements.failed += 1
      else if (testcase.status === 'SKIP') elements.skipped += 1
      else if (testcase.status === 'PASS') elements.passed += 1
      else throw new Error(`test-results-parser: ${testcase.name} has the status ${testcase.status}`)
    }
  }
  return { attributes, elements, names }
}

// junit-to-ctrf: the summary of the report it converts to.
async function readJunitToCtrf (file) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ctrf-'))
  try {
    const report = await convertJUnitToCTRFReport(file, {
      outputPath: path.join(folder, 'ctrf.json'),
      log: false
    })
    const summary = report.results.summary
    const elements = {
      passed: summary.passed,
      failed: summary.failed,
      skipped: summary.skipped + summary.pending + summary.other
    }
    if (summary.tests !== elements.passed + elements.failed + elements.skipped) {
      throw new Error(`junit-to-ctrf: ${summary.tests} tests in a summary of ${JSON.stringify(summary)}`)
    }
    return { elements, names: report.results.tests.map((test) => test.name) }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true })
  }
}

const READERS = {
  junit2json: readJunit2json,
  'xunit-viewer': readXunitViewer,
  'test-results-parser': readTestResultsParser,
  'junit-to-ctrf': readJunitToCtrf
}

async function readAll (file) {
  const read = {}
  for (const [name, reader] of Object.entries(READERS)) {
    read[name] = await reader(file)
  }
  return read
}

let documents = process.argv.slice(2)
let merged = null
if (documents[0] === '--merge') {
  merged = documents[1]
  documents = documents.slice(2)
}
const output = { documents: [], merged: null }
for (const document of documents) {
  output.documents.push(await readAll(document))
}
if (merged !== null) {
  await mergeFiles(merged, documents)
  output.merged = await readAll(merged)
}
process.stdout.write(JSON.stringify(output) + '\n')
