// The result of a conversion or a listing: the command's message, the
// downloads, the listing, and the view inside the image (its header's
// fields, every record with its keywords marked, and the figures), with the
// buttons that save the image as tape audio or play it into the machine.
// The module (kelm_api.js) converts, lists and judges; this lays it out.
import {
    byId, byteText, element, hex, hexBytes, offerDownload, saveFile,
} from './page_helpers.js';
import * as player from './player.js';

let kelm = null;
let shownImage = null;  // {bytes, name} of the image the tape buttons take


// A table row; each cell carries its column's heading as data-label, which
// a narrow screen shows beside the value.
function addRow(body, cells, className) {
    const headings = body.parentElement.tHead.rows[0].cells;
    const row = body.insertRow();
    if (className) {
        row.className = className;
    }
    for (const [column, cell] of cells.entries()) {
        const td = row.insertCell();
        td.dataset.label = headings[column].textContent;
        if (cell instanceof Node) {
            td.append(cell);
        } else {
            td.textContent = cell;
        }
    }
    return row;
}

function showMessage(message) {
    const shown = byId('message');
    shown.textContent = message.trimEnd();
    shown.hidden = message === '';
}

// A record's text: every keyword as LIST shows it, marked, its bytes in
// its title; bytes that print as they are, and the others as hex. Only
// the row's first keyword is a stop of the Tab key (see moveInRecords).
function textCell(text) {
    const cell = document.createDocumentFragment();
    const marks = kelm.markTokens(text);
    let run = '';
    const endRun = () => {
        if (run !== '') {
            cell.append(run);
            run = '';
        }
    };
    for (let i = 0; i < text.length; ++i) {
        const byte = text[i];
        if (marks[i] > 0) {
            endRun();
            const stored = text.subarray(i, i + marks[i]);
            const keyword = kelm.tokenText(stored[stored.length - 1]);
            const what = stored.length === 1 ? `token ${hex(byte, 2)}` : `stored as ${hexBytes(stored)}`;
            const token = element('abbr', keyword, 'token');
            token.tabIndex = cell.querySelector('.token') === null ? 0 : -1;
            token.title = what;
            token.dataset.byte = stored.length === 1 ? hex(byte, 2) : hexBytes(stored);
            token.setAttribute('aria-label', `${keyword} (${what})`);
            cell.append(token);
            i += stored.length - 1;
        } else if (byte >= 0x20 && byte < 0x7f) {
            run += String.fromCharCode(byte);
        } else {
            endRun();
            const raw = element('span', `‹${hexBytes([byte])}›`, 'byte');
            raw.title = `byte ${hex(byte, 2)}`;
            cell.append(raw);
        }
    }
    endRun();
    return cell;
}

// The arrow keys among the keywords of the records: left and right (Home
// and End) within a row, up and down to the next row that has one. The
// keyword moved to becomes its row's Tab stop.
function moveInRecords(event) {
    const from = event.target;
    if (!from.classList.contains('token')) {
        return;
    }
    const rowTokens = (row) => Array.from(row.querySelectorAll('.token'));
    const row = from.closest('tr');
    const inRow = rowTokens(row);
    const at = inRow.indexOf(from);
    let to = null;
    if (event.key === 'ArrowRight') {
        to = inRow[at + 1];
    } else if (event.key === 'ArrowLeft') {
        to = inRow[at - 1];
    } else if (event.key === 'Home') {
        to = inRow[0];
    } else if (event.key === 'End') {
        to = inRow[inRow.length - 1];
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        const step = event.key === 'ArrowDown' ? 'nextElementSibling' : 'previousElementSibling';
        for (let other = row[step]; other !== null && to === null; other = other[step]) {
            to = other.querySelector('.token[tabindex="0"]');
        }
    } else {
        return;
    }
    event.preventDefault();
    if (to) {
        for (const token of to.closest('tr').querySelectorAll('.token')) {
            token.tabIndex = token === to ? 0 : -1;
        }
        to.focus();
    }
}

function showHeader(header, bytes) {
    const format = kelm.imageFormat;
    const body = byId('header-table').tBodies[0];
    body.replaceChildren();
    if (header === null) {
        return;
    }
    const nameEnd = header.nameBytes.indexOf(0);
    const name = byteText(header.nameBytes.subarray(0, nameEnd < 0 ? undefined : nameEnd));
    const field = (offset, size) => hexBytes(bytes.subarray(offset, offset + size));
    const magic = Array.from(header.magic, (b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : `‹${hexBytes([b])}›`)).join('');
    const written = magic === format.magic ? '' : ` (kelmtok writes "${format.magic}")`;
    addRow(body, ['magic', '0', field(0, format.nameOffset),
        kelm.isReadMagic(header.magic) ? `"${magic}": a .vz image${written}` : `"${magic}": not a .vz image's`]);
    addRow(body, ['program name', String(format.nameOffset), field(format.nameOffset, format.nameSize),
        `"${name}"`]);
    const kind = header.type === format.basicType ? 'a BASIC program'
        : header.type === format.machineCodeType ? 'machine code, run from its load address' : 'not a BASIC program';
    addRow(body, ['type', String(format.typeOffset), field(format.typeOffset, 1), `${hex(header.type, 2)}: ${kind}`]);
    addRow(body, ['load address', String(format.loadAddressOffset), field(format.loadAddressOffset, 2),
        hex(header.loadAddress, 4)]);
}

function showRecords(image) {
    const body = byId('records-table').tBodies[0];
    body.replaceChildren();
    for (const record of image.records) {
        addRow(body, [String(record.offset), hex(record.address, 4), hex(record.link, 4),
            String(record.number), textCell(record.text)]);
    }
    if (image.endMarker !== null) {
        const { offset, address } = image.endMarker;
        addRow(body, [String(offset), hex(address, 4), '0x0000', '', 'end marker (00 00)'], 'end');
    }
}

// Where the program of an image with an end marker ends (the end marker's
// last byte), and the bytes left above it for the program to grow.
export function programEnd(view) {
    const { endMarkerSize, lastAddress } = kelm.imageFormat;
    const last = view.endMarker.address + endMarkerSize - 1;
    return { last, room: Math.max(lastAddress - last, 0) };
}

function showFigures(image, listed) {
    const figures = byId('figures');
    figures.replaceChildren();
    const add = (term, value) => {
        figures.append(element('dt', term), element('dd', value));
    };
    if (image.code !== null) {
        const { start, length } = image.code;
        add('code', `${length} bytes from ${hex(start, 4)}`);
        add('image size', `${image.size} bytes`);
        if (listed.ok && length > 0) {
            add('code ends at', hex(start + length - 1, 4));
        }
        return;
    }
    add(listed.ok ? 'lines' : 'lines before the fault', String(image.records.length));
    add('image size', `${image.size} bytes`);
    if (image.endMarker !== null) {
        const { last, room } = programEnd(image);
        add('program ends at', `${hex(last, 4)} (the end marker's last byte)`);
        add('room left below 0xFFFF', `${room} bytes`);
    }
}

// Buttons that render the image as tape audio when pressed (in the tape
// worker: the file is large, several MB for a long program) and offer it,
// or play it into the machine.
function offerTape(bytes, name, possible) {
    shownImage = possible ? { bytes, name } : null;
    const button = byId('tape-save');
    button.hidden = !possible;
    button.textContent = `Save ${kelm.tapeAudioName(name)} (tape audio)`;
    byId('tape-play').hidden = !possible;
}

async function saveTape() {
    if (shownImage === null) {
        return;
    }
    const { bytes, name } = shownImage;
    const saved = await player.render(bytes, name);
    if (!saved.ok) {
        showMessage(saved.message);
        return;
    }
    saveFile(saved.wav, kelm.tapeAudioName(name), 'audio/wav');
}

function playShown() {
    if (shownImage !== null) {
        player.play(shownImage.bytes, shownImage.name, byId('downloads'));
    }
}

// The listing, a block for each line, so that a line wrapped on a
// narrow screen shows its continuation indented below its start. A BASIC
// listing's lines end in CR LF, an assembly listing's in LF.
function showListing(bytes) {
    const shown = byId('listing');
    shown.replaceChildren();
    for (const line of byteText(bytes).split(/(?<=\n)/)) {
        if (line !== '') {
            shown.append(element('span', line.replace(/\r?\n$/, '\n'), 'line'));
        }
    }
}

// The listing of an image, and the view inside it.
function showImage(image, imageName, offerListing) {
    const listed = kelm.list(image, imageName);
    showListing(listed.output);
    byId('listing-part').hidden = listed.output.length === 0;
    if (offerListing) {
        showMessage(listed.message);
        if (listed.output.length > 0) {
            offerDownload(byId('listing-download'), listed.output, kelm.listingName(imageName, image), 'text/plain');
        }
    }
    const view = kelm.readImage(image, listed);
    if (view.code !== null && offerListing) {
        byId('listing-heading').textContent = 'Assembly (z80asm and pasmo assemble it to these bytes)';
    }
    byId('inside').hidden = view.header === null;
    offerTape(image, imageName, listed.fault !== 'not_an_image');
    showHeader(view.header, image);
    showFigures(view, listed);
    showRecords(view);
    byId('records-part').hidden = view.code !== null;
    return view;
}

function resetResult(heading) {
    player.forget();  // it played the image shown until now
    byId('result').hidden = false;
    byId('result-heading').textContent = heading;
    byId('image-download').hidden = true;
    byId('listing-download').hidden = true;
    byId('tape-save').hidden = true;
    byId('tape-play').hidden = true;
    byId('inside').hidden = true;
    byId('listing-part').hidden = true;
    byId('listing').textContent = '';
    showMessage('');
}

// Converts a listing, a file opened or the editor's text, and shows the
// result. Returns the conversion, and the image's view where it
// succeeded.
export function convertListing(name, bytes, fromEditor = false) {
    resetResult(fromEditor ? `${name}: converted from the editor` : `${name}: converted`);
    const converted = kelm.convert(bytes, name);
    byId('listing-heading').textContent = 'The image listed again';
    if (!converted.ok) {
        byId('result-heading').textContent = `${name}: not converted`;
        showMessage(converted.message);
        return { converted, view: null };
    }
    const imageName = kelm.imageName(name);
    offerDownload(byId('image-download'), converted.output, imageName, 'application/octet-stream');
    return { converted, view: showImage(converted.output, imageName, false) };
}

// Lists an image, a file opened or one found on a recording, and shows it.
export function listImage(name, bytes) {
    resetResult(`${name}: listed`);
    byId('listing-heading').textContent = 'Listing';
    showImage(bytes, name, true);
    if (!byId('message').hidden) {
        byId('result-heading').textContent = `${name}: not listed whole`;
    }
}

// The buttons beside an image found in a file (on a tape, on a disk): show
// it as an image opened is shown, or play it into the machine (the player
// comes beside them, in item).
export function offerShowAndPlay(item, name, image) {
    const show = element('button', `Show ${name}`);
    show.type = 'button';
    show.addEventListener('click', () => {
        listImage(name, image);
        byId('result-heading').focus();
    });
    const play = element('button', `Play ${name} into the machine`, 'play');
    play.type = 'button';
    play.addEventListener('click', () => player.play(image, name, item));
    item.append(' ', show, ' ', play);
}

export function wireImageView(boundKelm) {
    kelm = boundKelm;
    byId('tape-save').addEventListener('click', saveTape);
    byId('tape-play').addEventListener('click', playShown);
    byId('records-table').addEventListener('keydown', moveInRecords);
    byId('result-heading').tabIndex = -1;
}
