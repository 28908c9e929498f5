// generate-unload.js - writes a queue unload file of generated messages for the report page's
// tests and its benchmark, the kinds taking turns: two segments, a broken prefix, not IMS, 40
// small segments (more than a map shows), and a body over --max-size 300 (GENERATED_ARGS).
//
//   node generate-unload.js FILE COUNT
"use strict";
const fs = require("node:fs");

const GENERATED_ARGS = ["--unload", "--direction", "FROMIMS", "--max-size", "300"];

function segment(data) {
  return Buffer.concat([Buffer.from([(data.length + 4) >> 8, (data.length + 4) & 255, 0, 0]), data]);
}
const KINDS = [
  (i) => ["MQIMSVS", Buffer.concat([segment(Buffer.from("HEAD" + i)), segment(Buffer.from("REPLY " + i))])],
  (i) => ["MQIMSVS", Buffer.concat([segment(Buffer.from("OK" + i)), Buffer.from([0x7F, 0xFF, 0, 0, 1])])],
  (i) => ["MQSTR", Buffer.from("plain text message " + i)],
  (i) => ["MQIMSVS", Buffer.concat(Array.from({length: 40},
                                              (_, k) => segment(Buffer.from([65 + (k + i) % 26, 48, 49]))))],
  (i) => ["MQIMSVS", segment(Buffer.alloc(316, 0x41 + i % 26))],
];

// Messages 1 to `count`, each with its own MsgId, as the utility writes them.
function writeUnload(file, count) {
  const out = fs.openSync(file, "w");
  fs.writeSync(out, "* generated for the report page's tests\n");
  for (let i = 1; i <= count; i++) {
    const [format, body] = KINDS[i % KINDS.length](i);
    const msgId = "4F535452" + String(i).padStart(40, "0");
    let text = "\nN\nA ENC 546\nA CCS 819\nA FMT " + format + "\nA MSI " + msgId + "\n";
    const hex = body.toString("hex").toUpperCase();
    for (let at = 0; at < hex.length; at += 50) text += "X " + hex.slice(at, at + 50) + "\n";
    fs.writeSync(out, text);
  }
  fs.closeSync(out);
}

module.exports = {GENERATED_ARGS, writeUnload};

if (require.main === module) {
  const [file, count] = process.argv.slice(2);
  if (!file || !(Number(count) > 0)) {
    console.error("usage: node generate-unload.js FILE COUNT");
    process.exit(2);
  }
  writeUnload(file, Number(count));
}
