// A disk image opened: kelmdisk dir's lines, and each file with extract's
// line, offered for download under the name extract gives it; a program
// image can be shown (listed, as an image opened is) and played into the
// machine. The module reads the disk; this lays it out.
import { byId, element, offerDownload } from './page_helpers.js';
import { offerShowAndPlay } from './image_view.js';

let kelm = null;

function fileItem(file) {
    const item = element('li');
    item.append(element('code', file.line, 'line'));
    const link = element('a');
    offerDownload(link, file.bytes, file.fileName, 'application/octet-stream');
    item.append(' ', link);
    if (file.image) {
        offerShowAndPlay(item, file.fileName, file.bytes);
    }
    return item;
}

export function openDisk(name, bytes) {
    const disk = kelm.readDisk(bytes, name);
    byId('disk').hidden = false;
    byId('disk-heading').textContent = disk.ok ? `${name}: the disk's directory` : `${name}: not read`;
    const message = byId('disk-message');
    message.textContent = disk.message.trimEnd();
    message.hidden = disk.ok;
    const directory = byId('disk-directory');
    directory.textContent = disk.lines.map((line) => `${line}\n`).join('');
    directory.hidden = !disk.ok;
    const files = byId('disk-files');
    files.replaceChildren(...disk.files.map(fileItem));
    byId('disk-heading').focus();
    return disk;
}

export function wireDiskView(boundKelm) {
    kelm = boundKelm;
    byId('disk-heading').tabIndex = -1;
}
