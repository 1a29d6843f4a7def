// Validates glTF files with the Khronos glTF validator (the npm package
// gltf-validator, which scripts/setup-deps.sh installs): one line per file
// with its error and warning counts and its first errors; exit status 1 when
// any file has an error.
const validator = require(process.env.TOVIK_GLTF_VALIDATOR);
const fs = require('fs');
const path = require('path');
(async () => {
  let errors = 0;
  for (const file of process.argv.slice(2)) {
    const data = new Uint8Array(fs.readFileSync(file));
    const report = await validator.validateBytes(data, {
      uri: file,
      externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        try { resolve(new Uint8Array(fs.readFileSync(path.resolve(path.dirname(file), decodeURIComponent(uri))))); }
        catch (e) { reject(e.toString()); }
      }),
    });
    const n = report.issues.numErrors;
    errors += n;
    const first = report.issues.messages.filter((m) => m.severity === 0).slice(0, 3)
      .map((m) => `${m.code} ${m.pointer || ''}: ${m.message}`).join('; ');
    console.log(`${file}: ${n} error(s), ${report.issues.numWarnings} warning(s)${first ? ' - ' + first : ''}`);
  }
  process.exit(errors > 0 ? 1 : 0);
})().catch((e) => { console.error(String(e)); process.exit(2); });
