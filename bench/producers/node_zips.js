// node_zips.js PRODUCER TREE OUT: zips the folder TREE into OUT with one of
// Node's ZIP libraries (archiver, yazl, jszip, fflate, adm-zip), each used
// as its documentation shows: folders as entries of their own where the
// library makes them.
const fs = require("fs");
const path = require("path");

const [producer, tree, out] = process.argv.slice(2);

// The tree's folders and files, relative, with "/" separators, sorted.
function walk(folder, prefix = "") {
    const found = [];
    for (const name of fs.readdirSync(folder).sort()) {
        const full = path.join(folder, name);
        const rel = prefix + name;
        if (fs.statSync(full).isDirectory()) {
            found.push({ rel: rel + "/", full, folder: true }, ...walk(full, rel + "/"));
        } else {
            found.push({ rel, full, folder: false });
        }
    }
    return found;
}

const producers = {
    async archiver() {
        // archiver 8 exports its classes, earlier versions a factory.
        const archiver = require("archiver");
        const options = { zlib: { level: 9 } };
        const archive = typeof archiver === "function" ? archiver("zip", options) : new archiver.ZipArchive(options);
        const done = new Promise((resolve, reject) => {
            const output = fs.createWriteStream(out);
            output.on("close", resolve);
            archive.on("error", reject);
            archive.pipe(output);
        });
        archive.directory(tree, false);
        await archive.finalize();
        await done;
    },
    async yazl() {
        const yazl = require("yazl");
        const zip = new yazl.ZipFile();
        const done = new Promise((resolve) => zip.outputStream.pipe(fs.createWriteStream(out)).on("close", resolve));
        for (const item of walk(tree)) {
            if (item.folder) zip.addEmptyDirectory(item.rel);
            else zip.addFile(item.full, item.rel);
        }
        zip.end();
        await done;
    },
    async jszip() {
        const JSZip = require("jszip");
        const zip = new JSZip();
        for (const item of walk(tree)) {
            if (item.folder) zip.folder(item.rel);
            else zip.file(item.rel, fs.readFileSync(item.full));
        }
        fs.writeFileSync(out, await zip.generateAsync({ type: "nodebuffer", compression: "DEFLATE" }));
    },
    async fflate() {
        const fflate = require("fflate");
        const files = {};
        for (const item of walk(tree)) {
            files[item.rel] = item.folder ? new Uint8Array(0) : new Uint8Array(fs.readFileSync(item.full));
        }
        fs.writeFileSync(out, fflate.zipSync(files, { level: 6 }));
    },
    async "adm-zip"() {
        const AdmZip = require("adm-zip");
        const zip = new AdmZip();
        zip.addLocalFolder(tree);
        zip.writeZip(out);
    },
};

producers[producer]().catch((error) => {
    console.error(error);
    process.exit(1);
});
