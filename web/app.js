// The page: reads the chosen or dropped file, runs the toolkit's conversion
// or listing on it in the WebAssembly module (kelm_api.js), and shows the
// result, the image's insides and the downloads. No conversion or listing
// rule lives here: the module decides, this script lays it out.
'use strict';

(function () {
    const byId = (id) => document.getElementById(id);
    const format = KelmApi.imageFormat;
    let kelm = null;
    let shownListing = null;  // {name, bytes} of the listing shown, to convert again

    function hex(value, digits) {
        return '0x' + value.toString(16).toUpperCase().padStart(digits, '0');
    }

    function hexBytes(bytes) {
        return Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    }

    // Bytes as text, one character per byte (the machine's text is not UTF-8).
    function byteText(bytes) {
        let text = '';
        for (let at = 0; at < bytes.length; at += 8192) {
            text += String.fromCharCode(...bytes.subarray(at, at + 8192));
        }
        return text;
    }

    // prog.vz gives prog.bas, as prog.bas gives prog.vz.
    function listingName(imageName) {
        const dot = imageName.lastIndexOf('.');
        return (dot < 0 ? imageName : imageName.slice(0, dot)) + '.bas';
    }

    function element(tag, text, className) {
        const made = document.createElement(tag);
        if (text !== undefined) {
            made.textContent = text;
        }
        if (className) {
            made.className = className;
        }
        return made;
    }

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

    function offerDownload(link, bytes, name, type) {
        if (link.href) {
            URL.revokeObjectURL(link.href);
        }
        link.href = URL.createObjectURL(new Blob([bytes], { type }));
        link.download = name;
        link.textContent = `Download ${name}`;
        link.hidden = false;
    }

    function showMessage(message) {
        const shown = byId('message');
        shown.textContent = message.trimEnd();
        shown.hidden = message === '';
    }

    // A record's text: every token as its keyword, marked, its byte in its
    // title; bytes that print as they are, and the others as hex.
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
        text.forEach((byte, i) => {
            if (marks[i] === 1) {
                endRun();
                const token = element('abbr', kelm.tokenText(byte), 'token');
                token.tabIndex = 0;
                token.title = `token ${hex(byte, 2)}`;
                token.dataset.byte = hex(byte, 2);
                token.setAttribute('aria-label', `${kelm.tokenText(byte)} (token ${hex(byte, 2)})`);
                cell.append(token);
            } else if (byte >= 0x20 && byte < 0x7f) {
                run += String.fromCharCode(byte);
            } else {
                endRun();
                const raw = element('span', `‹${hexBytes([byte])}›`, 'byte');
                raw.title = `byte ${hex(byte, 2)}`;
                cell.append(raw);
            }
        });
        endRun();
        return cell;
    }

    function showHeader(header, bytes) {
        const body = byId('header-table').tBodies[0];
        body.replaceChildren();
        if (header === null) {
            return;
        }
        const nameEnd = header.nameBytes.indexOf(0);
        const name = byteText(header.nameBytes.subarray(0, nameEnd < 0 ? undefined : nameEnd));
        const field = (offset, size) => hexBytes(bytes.subarray(offset, offset + size));
        addRow(body, ['magic', '0', field(0, format.nameOffset),
            header.magic === format.magic ? `"${header.magic}": a .vz image` : 'not "VZF0"']);
        addRow(body, ['program name', String(format.nameOffset), field(format.nameOffset, format.nameSize),
            `"${name}"`]);
        addRow(body, ['type', String(format.typeOffset), field(format.typeOffset, 1),
            header.type === 0xf0 ? '0xF0: a BASIC program' : `${hex(header.type, 2)}: not a BASIC program`]);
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

    function showFigures(image, listed) {
        const figures = byId('figures');
        figures.replaceChildren();
        const add = (term, value) => {
            figures.append(element('dt', term), element('dd', value));
        };
        add(listed.ok ? 'lines' : 'lines before the fault', String(image.records.length));
        add('image size', `${image.size} bytes`);
        if (image.endMarker !== null) {
            const last = image.endMarker.address + format.endMarkerSize - 1;
            add('program ends at', `${hex(last, 4)} (the end marker's last byte)`);
            add('room left below 0xFFFF', `${Math.max(format.lastAddress - last, 0)} bytes`);
        }
    }

    // A button that renders the image as tape audio when pressed (the file
    // is large, several MB for a long program) and offers it.
    let shownImage = null;  // {bytes, name} of the image the button saves
    function offerTape(bytes, name, possible) {
        shownImage = possible ? { bytes, name } : null;
        const button = byId('tape-save');
        button.hidden = !possible;
        button.textContent = `Save ${kelm.tapeAudioName(name)} (tape audio)`;
    }

    function saveTape() {
        if (shownImage === null) {
            return;
        }
        const saved = kelm.saveTape(shownImage.bytes, shownImage.name);
        if (!saved.ok) {
            showMessage(saved.message);
            return;
        }
        const link = element('a');
        offerDownload(link, saved.output, kelm.tapeAudioName(shownImage.name), 'audio/wav');
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    // The listing of an image, and the view inside it.
    function showImage(image, imageName, offerListing) {
        const listed = kelm.list(image, imageName);
        byId('listing').textContent = byteText(listed.output).replaceAll('\r\n', '\n');
        byId('listing-part').hidden = listed.output.length === 0;
        if (offerListing) {
            showMessage(listed.message);
            if (listed.output.length > 0) {
                offerDownload(byId('listing-download'), listed.output, listingName(imageName), 'text/plain');
            }
        }
        const view = KelmApi.readImage(image, listed);
        byId('inside').hidden = view.header === null;
        offerTape(image, imageName, listed.fault !== 'not_an_image');
        showHeader(view.header, image);
        showFigures(view, listed);
        showRecords(view);
    }

    function resetResult(heading) {
        byId('result').hidden = false;
        byId('result-heading').textContent = heading;
        byId('lf-note').hidden = true;
        byId('image-download').hidden = true;
        byId('listing-download').hidden = true;
        byId('tape-save').hidden = true;
        byId('inside').hidden = true;
        byId('listing-part').hidden = true;
        byId('listing').textContent = '';
        showMessage('');
    }

    function convertListing(name, bytes) {
        shownListing = { name, bytes };
        resetResult(`${name}: converted`);
        const lfOnly = kelm.isLfOnly(bytes);
        byId('lf-note').hidden = !lfOnly;
        const converted = kelm.convert(bytes, name, lfOnly && byId('dos-line-ends').checked);
        byId('listing-heading').textContent = 'The image listed again';
        if (!converted.ok) {
            byId('result-heading').textContent = `${name}: not converted`;
            showMessage(converted.message);
            return;
        }
        const imageName = kelm.imageName(name);
        offerDownload(byId('image-download'), converted.output, imageName, 'application/octet-stream');
        showImage(converted.output, imageName, false);
    }

    function listImage(name, bytes) {
        shownListing = null;
        resetResult(`${name}: listed`);
        byId('listing-heading').textContent = 'Listing';
        showImage(bytes, name, true);
        if (!byId('message').hidden) {
            byId('result-heading').textContent = `${name}: not listed whole`;
        }
    }

    // The sampling rate a WAV or FLAC file states in its header, so that it
    // is decoded at its own rate; 0 for another kind of file.
    function statedRate(bytes) {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
        if (bytes.length >= 12 && tag(0) === 'RIFF' && tag(8) === 'WAVE') {
            // Chunks of a tag, a 32-bit size and the data (padded to even).
            for (let at = 12; at + 16 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
                if (tag(at) === 'fmt ') {
                    return view.getUint32(at + 12, true);
                }
            }
        } else if (bytes.length >= 42 && tag(0) === 'fLaC') {
            // The first block, STREAMINFO, holds the rate in 20 bits from
            // its byte 10.
            return view.getUint32(18, false) >>> 12;
        }
        return 0;
    }

    let tapeWorker = null;

    function showRecordingFile(file) {
        const item = element('li');
        item.append(element('code', file.message.trimEnd(), 'line'), ' ');
        const link = element('a');
        offerDownload(link, file.output, file.fileName, 'application/octet-stream');
        const show = element('button', `Show ${file.fileName}`);
        show.type = 'button';
        show.addEventListener('click', () => {
            listImage(file.fileName, file.output);
            byId('result-heading').focus();
        });
        item.append(link, ' ', show);
        byId('recording-files').append(item);
    }

    // Decodes the recording with the browser's own audio decoder, then hands
    // the samples to the worker, which finds the files on it.
    async function readRecording(name, bytes) {
        byId('recording').hidden = false;
        byId('recording-heading').textContent = name;
        byId('recording-files').replaceChildren();
        byId('recording-message').hidden = true;
        const progress = byId('recording-progress');
        progress.value = 0;
        const status = byId('recording-status');
        status.textContent = 'decoding the audio…';
        let audio;
        try {
            const context = new OfflineAudioContext(1, 1, statedRate(bytes) || 48000);
            audio = await context.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
        } catch (error) {
            status.textContent = '';
            byId('recording-message').textContent = `${name} is not a sound file this browser can read`;
            byId('recording-message').hidden = false;
            return;
        }
        const channels = [];
        for (let channel = 0; channel < audio.numberOfChannels; ++channel) {
            channels.push(audio.getChannelData(channel).slice());
        }
        progress.max = audio.duration;
        if (tapeWorker !== null) {
            tapeWorker.terminate();  // a recording dropped while another is read
        }
        tapeWorker = new Worker('tape_worker.js');
        let found = 0;
        let finished;
        const done = new Promise((resolve) => {
            finished = resolve;
        });
        tapeWorker.onmessage = (event) => {
            const message = event.data;
            if (message.kind === 'progress') {
                progress.value = message.seconds;
                status.textContent = `${Math.floor(message.seconds)} of ${Math.ceil(audio.duration)} s read, ${found} found`;
            } else if (message.kind === 'file') {
                ++found;
                showRecordingFile(message.file);
            } else {
                progress.value = progress.max;
                status.textContent = `${found} ${found === 1 ? 'file' : 'files'} found`;
                if (found === 0) {
                    byId('recording-message').textContent = kelm.noProgramMessage(name).trimEnd();
                    byId('recording-message').hidden = false;
                }
                finished();
            }
        };
        tapeWorker.postMessage({ rate: audio.sampleRate, channels }, channels.map((c) => c.buffer));
        return done;
    }

    // Reads the file, lets handle show it (handle may return a promise of
    // that) and moves to the heading of what is shown.
    async function openFile(file, handle, headingId) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        await handle(file.name, bytes);
        byId(headingId).focus();
        document.body.dataset.shown = file.name;  // for whoever waits on the result
    }

    // A chooser and its drop zone, for one kind of file.
    function wireChooser(inputId, dropId, handle, headingId = 'result-heading') {
        const input = byId(inputId);
        input.addEventListener('change', () => {
            if (input.files.length > 0) {
                openFile(input.files[0], handle, headingId);
            }
        });
        const zone = byId(dropId);
        zone.addEventListener('dragover', (event) => {
            event.preventDefault();
            zone.classList.add('over');
        });
        zone.addEventListener('dragleave', () => zone.classList.remove('over'));
        zone.addEventListener('drop', (event) => {
            event.preventDefault();
            zone.classList.remove('over');
            if (event.dataTransfer.files.length > 0) {
                openFile(event.dataTransfer.files[0], handle, headingId);
            }
        });
    }

    function start(module) {
        kelm = KelmApi.bind(module);
        wireChooser('listing-file', 'listing-drop', (name, bytes) => {
            byId('dos-line-ends').checked = true;  // each new file starts read as DOS
            convertListing(name, bytes);
        });
        wireChooser('image-file', 'image-drop', listImage);
        wireChooser('recording-file', 'recording-drop', readRecording, 'recording-heading');
        byId('tape-save').addEventListener('click', saveTape);
        byId('dos-line-ends').addEventListener('change', () => {
            if (shownListing !== null) {
                convertListing(shownListing.name, shownListing.bytes);
            }
        });
        for (const input of document.querySelectorAll('input[type=file]')) {
            input.disabled = false;
        }
        byId('result-heading').tabIndex = -1;
        byId('loading').textContent = 'Ready: choose a file.';
        document.body.dataset.ready = 'true';
    }

    createKelmtok().then(start, (error) => {
        byId('loading').textContent = `The converter could not be loaded: ${error}`;
    });
})();
