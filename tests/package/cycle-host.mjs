// The update cycle's local update host: a test certificate authority at the
// path the cycle program has compiled in, and a manifest offering PACKAGE as
// VERSION for this platform, signed with the test key for that release.
// Prints a line for each download of the package. Runs until killed.
//
//   node tests/package/cycle-host.mjs CA_FILE PORT PACKAGE.deb VERSION

import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import { makeCertificates, releaseComment, sign, startUpdateServer, tempFolder } from '../updates/update-host.mjs';

const [caFile, port, packageFile, version] = process.argv.slice(2);
const temp = await tempFolder();
const certificates = await makeCertificates(temp.folder, caFile);
const bytes = await readFile(packageFile);
const server = await startUpdateServer(certificates, { port: Number(port) });
const path = `/${basename(packageFile)}`;
server.routes.set(path, (_, response) => {
  console.log(`download: ${path}`);
  response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(bytes);
});
server.json('/linux/latest.json', {
  version,
  platforms: { 'linux-x86_64-deb': {
    url: `${server.origin}${path}`,
    signature: await sign(temp.folder, bytes, releaseComment(version)),
  } },
});
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, async () => {
    await server.close();
    await temp.remove();
    process.exit(0);
  });
}
console.log(`update host: ${server.origin}/linux/latest.json offers ${version} (${bytes.length} bytes, signed)`);
