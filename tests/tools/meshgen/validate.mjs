// Runs the Khronos glTF validator over every mesh file under the given folders; prints each
// error and warning and exits 1 if there is any (informational notes are not faults).
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative } from 'node:path';

// The package lives in the build folder (NODE_PATH), not beside this script.
const require = createRequire(join(process.env.NODE_PATH || '.', 'x.js'));
const validator = require('gltf-validator');

function meshFiles(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...meshFiles(path));
    else if (/\.(glb|gltf)$/.test(entry.name)) out.push(path);
  }
  return out.sort();
}

let faults = 0, files = 0;
for (const root of process.argv.slice(2)) {
  for (const file of meshFiles(root)) {
    const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), {
      uri: file,
      maxIssues: 0,
      externalResourceFunction: (uri) =>
        Promise.resolve(new Uint8Array(readFileSync(join(dirname(file), decodeURIComponent(uri))))),
    });
    const { numErrors, numWarnings, messages } = report.issues;
    ++files;
    console.log(`${relative(process.cwd(), file)}: ${numErrors} errors, ${numWarnings} warnings`);
    for (const m of messages)
      if (m.severity <= 1)
        console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer ?? m.offset}: ${m.message}`);
    faults += numErrors + numWarnings;
  }
}
if (files === 0) {
  console.log('no mesh files found');
  process.exit(1);
}
console.log(`${files} files, ${faults} errors and warnings`);
process.exit(faults ? 1 : 0);
