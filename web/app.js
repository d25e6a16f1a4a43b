// The page: reads the chosen or dropped file, or the program in the editor,
// runs the toolkit's conversion or listing on it in the WebAssembly module
// (kelm_api.js), and shows the result, the image's insides, the downloads and
// the player; reads recordings in the tape worker and shows what it found. No
// conversion, listing or tape rule lives here: the module decides, this
// script lays it out.
'use strict';

(function () {
    const byId = (id) => document.getElementById(id);
    const format = KelmApi.imageFormat;
    let kelm = null;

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

    // Hands the browser a file to save, as a download link would.
    function saveFile(bytes, name, type) {
        const link = element('a');
        offerDownload(link, bytes, name, type);
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    // Buttons that render the image as tape audio when pressed (in the tape
    // worker: the file is large, several MB for a long program) and offer it,
    // or play it into the machine.
    let shownImage = null;  // {bytes, name} of the image the buttons take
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
        const saved = await KelmPlayer.render(bytes, name);
        if (!saved.ok) {
            showMessage(saved.message);
            return;
        }
        saveFile(saved.wav, kelm.tapeAudioName(name), 'audio/wav');
    }

    function playShown() {
        if (shownImage !== null) {
            KelmPlayer.play(shownImage.bytes, shownImage.name, byId('downloads'));
        }
    }

    // The listing, a block for each line, so that a line wrapped on a
    // narrow screen shows its continuation indented below its start.
    function showListing(bytes) {
        const shown = byId('listing');
        shown.replaceChildren();
        for (const line of byteText(bytes).split(/(?<=\r\n)/)) {
            if (line !== '') {
                shown.append(element('span', line.replace(/\r\n$/, '\n'), 'line'));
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
                offerDownload(byId('listing-download'), listed.output, listingName(imageName), 'text/plain');
            }
        }
        const view = KelmApi.readImage(image, listed);
        byId('inside').hidden = view.header === null;
        offerTape(image, imageName, listed.fault !== 'not_an_image');
        showHeader(view.header, image);
        showFigures(view, listed);
        showRecords(view);
        return view;
    }

    function resetResult(heading) {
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
    function convertListing(name, bytes, fromEditor = false) {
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

    // The editor: its text and the program name are kept in the browser's
    // local storage, and converted after a short pause in typing.
    const editorKey = 'kelmtok.editor';
    const editorPause = 400;  // milliseconds
    let editorTimer = 0;

    // The file name kelmtok would be given: the program name (no folder),
    // then .bas.
    function editorFileName() {
        const name = byId('program-name').value.trim().replace(/[\\/]/g, '_');
        return `${name === '' ? 'PROGRAM' : name}.bas`;
    }

    // The text kept; false where this browser keeps nothing (storage off).
    function keepEditor() {
        try {
            localStorage.setItem(editorKey, JSON.stringify({
                name: byId('program-name').value, text: byId('editor').value,
            }));
            return true;
        } catch (error) {
            return false;
        }
    }

    function restoreEditor() {
        let kept = null;
        try {
            kept = JSON.parse(localStorage.getItem(editorKey));
        } catch (error) {
            kept = null;
        }
        if (kept && typeof kept.text === 'string' && typeof kept.name === 'string') {
            byId('editor').value = kept.text;
            byId('program-name').value = kept.name;
        }
    }

    // The editor's text as the bytes of a file: UTF-8, with the line ends
    // given (a text area holds an LF for each; kelmtok reads a file of LF
    // line ends as it reads one of CR LF).
    const editorBytes = (lineEnd) => new TextEncoder().encode(byId('editor').value.replaceAll('\n', lineEnd));

    function convertEditor() {
        clearTimeout(editorTimer);
        const kept = keepEditor();
        const status = byId('editor-status');
        const name = editorFileName();
        offerDownload(byId('editor-download'), editorBytes('\r\n'), name, 'text/plain');
        const { converted, view } = convertListing(name, editorBytes('\n'), true);
        if (converted.ok) {
            const last = view.endMarker.address + format.endMarkerSize - 1;
            status.textContent = `${kelm.imageName(name)}: ${view.records.length} lines, ` +
                `${view.size} bytes, ${Math.max(format.lastAddress - last, 0)} bytes left below 0xFFFF.`;
        } else {
            status.textContent = `Not converted: ${converted.message.trimEnd()}`;
        }
        if (!kept) {
            status.textContent += ' (This browser keeps no text for the next visit.)';
        }
        byId('editor').dataset.converted = 'true';  // for whoever waits on the result
    }

    function editorChanged() {
        delete byId('editor').dataset.converted;
        clearTimeout(editorTimer);
        editorTimer = setTimeout(convertEditor, editorPause);
    }

    // Opens a text file into the editor; its name becomes the program's.
    async function openIntoEditor(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        let text;
        try {
            text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        } catch (error) {
            byId('editor-status').textContent = `${file.name} is not UTF-8 text: choose it under ` +
                '"Open a file" to convert its bytes as they are.';
            return;
        }
        byId('editor').value = text;
        const dot = file.name.lastIndexOf('.');
        byId('program-name').value = dot > 0 ? file.name.slice(0, dot) : file.name;
        convertEditor();
        byId('editor').focus();
    }

    function clearEditor() {
        byId('editor').value = '';
        byId('program-name').value = 'PROGRAM';
        keepEditor();
        byId('editor-status').textContent = 'A new program.';
        byId('editor-download').hidden = true;
        byId('editor').focus();
    }

    function newProgram() {
        if (byId('editor').value === '') {
            clearEditor();
            return;
        }
        const dialog = byId('new-dialog');
        dialog.returnValue = '';
        dialog.showModal();
        byId('new-keep').focus();
    }

    // The dialog's answer. (One listener for every time it opens: a close
    // event comes a moment after the dialog closes, and one still on its
    // way when the dialog opens again must not take the next answer's
    // place.)
    function newProgramAnswered() {
        const dialog = byId('new-dialog');
        if (dialog.open) {
            return;
        }
        if (dialog.returnValue === 'new') {
            dialog.returnValue = '';
            clearEditor();
        } else {
            byId('editor').focus();
        }
    }

    function wireEditor() {
        restoreEditor();
        for (const id of ['editor', 'program-name', 'editor-file', 'editor-new']) {
            byId(id).disabled = false;
        }
        byId('editor').addEventListener('input', editorChanged);
        byId('program-name').addEventListener('input', editorChanged);
        byId('editor-new').addEventListener('click', newProgram);
        byId('new-dialog').addEventListener('close', newProgramAnswered);
        byId('editor-file').addEventListener('change', (event) => {
            if (event.target.files.length > 0) {
                openIntoEditor(event.target.files[0]);
                event.target.value = '';
            }
        });
        if (byId('editor').value !== '') {
            convertEditor();
        }
    }

    function listImage(name, bytes) {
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
    // The recording read last: {name, rate, duration, level, files}.
    let recording = null;

    function drawRecording() {
        if (recording === null) {
            return;
        }
        const canvas = byId('overview');
        KelmRecordingView.drawOverview(canvas, recording);
        canvas.setAttribute('aria-label', KelmRecordingView.describe(recording.name, recording));
        const legend = byId('overview-legend');
        legend.replaceChildren();
        for (const kind of KelmRecordingView.results) {
            if (recording.files.some((file) => KelmRecordingView.resultOf(file.result) === kind)) {
                const item = element('li', kind.label);
                item.prepend(swatch(kind.result));
                legend.append(item);
            }
        }
    }

    // A small square of a result's colour, beside the words that say it.
    function swatch(result) {
        return colourSwatch(KelmRecordingView.resultOf(result).colour);
    }

    function colourSwatch(colour) {
        const square = element('span', undefined, 'swatch');
        square.style.background = colour;
        square.setAttribute('aria-hidden', 'true');
        return square;
    }

    function showRecordingFile(file) {
        const item = element('li');
        // Where the file lies in the recording, in seconds, as the decoder
        // found it.
        item.dataset.result = file.result;
        item.dataset.start = String(file.start);
        item.dataset.end = String(file.end);
        if (file.faultSeconds !== null) {
            item.dataset.faultSeconds = String(file.faultSeconds);
        }
        const index = recording.files.indexOf(file);
        const line = element('code', file.message.trimEnd(), 'line');
        line.prepend(swatch(file.result));
        // The line is a button that brings the detail view to the file.
        const lineButton = element('button', undefined, 'line-button');
        lineButton.type = 'button';
        lineButton.setAttribute('aria-label', `File ${index + 1} in the detail view: ${file.message.trimEnd()}`);
        lineButton.append(line);
        lineButton.addEventListener('click', () => {
            selectFile(index);
            showDetail(KelmDetailView.viewAround(file.start, file.end, recording.duration), true);
        });
        item.append(lineButton);
        if (file.faults.length > 0) {
            const fault = element('button', `See where file ${index + 1} went wrong`, 'fault');
            fault.type = 'button';
            fault.addEventListener('click', () => {
                selectFile(index);
                showDetail({ start: file.faults[0] - 0.02, span: 0.04 }, true);
            });
            item.append(' ', fault);
        }
        // A leader alone is kept as no file; a fragment's bytes are no image.
        if (file.fileName !== '') {
            const link = element('a');
            offerDownload(link, file.output, file.fileName, 'application/octet-stream');
            item.append(' ', link);
        }
        if (file.fileName !== '' && file.result !== 'fragment') {
            const show = element('button', `Show ${file.fileName}`);
            show.type = 'button';
            show.addEventListener('click', () => {
                listImage(file.fileName, file.output);
                byId('result-heading').focus();
            });
            const play = element('button', `Play ${file.fileName} into the machine`, 'play');
            play.type = 'button';
            play.addEventListener('click', () => KelmPlayer.play(file.output, file.fileName, item));
            item.append(' ', show, ' ', play);
        }
        byId('recording-files').append(item);
    }

    // The detail view: the stretch shown ({start, span}, seconds), the
    // window the worker read last ({from, to, channel, firstFrame, samples,
    // trace}), the job asked of it, and the file chosen (its index).
    const detail = { view: null, window: null, job: 0, asked: null, selected: 0, drawing: false, statusTimer: 0 };
    const listedBytes = 200;  // the most bytes the table lists

    function resetDetail() {
        detail.view = null;
        detail.window = null;
        detail.asked = null;
        detail.selected = 0;
        ++detail.job;
        byId('detail-part').hidden = true;
        byId('detail-bytes').tBodies[0].replaceChildren();
    }

    function selectFile(index) {
        detail.selected = index;
        byId('detail-offset-label').textContent = `Byte offset in the data of file ${index + 1}`;
    }

    // The channel the view shows: that of the file at its middle, else the
    // chosen file's.
    function detailChannel() {
        const { files } = recording;
        const at = KelmDetailView.fileAt(files, detail.view.start + detail.view.span / 2);
        const file = files[at >= 0 ? at : detail.selected];
        return file === undefined ? 0 : file.channel;
    }

    function windowShown() {
        const { window } = detail;
        return KelmDetailView.covers(window, detail.view) && window.channel === detailChannel();
    }

    // Asks the worker for the samples and events of the view, when zoomed
    // in far enough and not already read or asked for.
    function askWindow() {
        const { view, asked } = detail;
        if (view.span > KelmDetailView.detailSeconds || windowShown()) {
            return;
        }
        const channel = detailChannel();
        if (asked !== null && asked.channel === channel && KelmDetailView.covers(asked, view)) {
            return;
        }
        const wanted = KelmDetailView.windowFor(view, recording.duration);
        detail.asked = { ...wanted, channel };
        tapeWorker.postMessage({ kind: 'window', job: ++detail.job, channel, ...wanted });
    }

    function drawDetail() {
        detail.drawing = false;
        if (recording === null || detail.view === null) {
            return;
        }
        const canvas = byId('detail');
        const window = windowShown() ? detail.window : null;
        KelmDetailView.drawDetail(canvas, recording, detail.view, window);
        const description = KelmDetailView.describe(recording, detail.view, window);
        canvas.setAttribute('aria-label', `The signal in detail: ${description}`);
        // Where the view lies and the faults in it, for whoever checks it.
        canvas.dataset.start = String(detail.view.start);
        canvas.dataset.span = String(detail.view.span);
        canvas.dataset.shown = window === null ? 'level' : 'samples';
        canvas.dataset.faults = KelmDetailView.faultsInView(recording.files, detail.view)
            .map((fault) => fault.seconds).join(' ');
        const bytes = KelmDetailView.bytesInView(window, detail.view);
        const rows = bytes.slice(0, listedBytes).map((byte) => {
            const tr = element('tr');
            tr.dataset.part = byte.part;
            tr.dataset.offset = String(byte.offset);
            tr.dataset.value = String(byte.value);
            tr.append(element('td', KelmDetailView.stamp(byte.start, 4)), element('td', byte.part),
                element('td', byte.part === 'data' ? String(byte.offset) : ''),
                element('td', `0x${byte.value.toString(16).toUpperCase().padStart(2, '0')}`));
            return tr;
        });
        byId('detail-bytes').tBodies[0].replaceChildren(...rows);
        byId('detail-bytes').hidden = rows.length === 0;
        let status = description;
        if (bytes.length > listedBytes) {
            status += `; the first ${listedBytes} bytes listed below`;
        } else if (window === null && detail.view.span <= KelmDetailView.detailSeconds) {
            status += '; reading the window…';
        }
        // Said once the view rests, not at every step of a drag.
        clearTimeout(detail.statusTimer);
        detail.statusTimer = setTimeout(() => {
            byId('detail-status').textContent = status;
        }, 250);
    }

    function scheduleDetail() {
        if (!detail.drawing) {
            detail.drawing = true;
            requestAnimationFrame(drawDetail);
        }
    }

    // Moves the view (kept within the recording) and, when asked, to the
    // view itself, for the keys.
    function showDetail(view, focus = false) {
        byId('detail-part').hidden = false;
        detail.view = KelmDetailView.clampView(view, recording.duration);
        askWindow();
        drawDetail();
        if (focus) {
            byId('detail').focus();
        }
    }

    function moveDetail(by) {
        showDetail({ start: detail.view.start + by * detail.view.span, span: detail.view.span });
    }

    function zoomDetail(factor, at = detail.view.start + detail.view.span / 2) {
        showDetail(KelmDetailView.zoomView(detail.view, factor, at, recording.duration));
    }

    function detailMessage(message) {
        if (message.kind === 'window') {
            if (message.job === detail.job) {
                detail.window = message;
                detail.asked = null;
                askWindow();
                scheduleDetail();
            }
        } else if (message.kind === 'byte' && message.job === detail.job) {
            const offset = byId('detail-offset').value;
            if (message.seconds === null) {
                clearTimeout(detail.statusTimer);
                byId('detail-status').textContent = `Byte ${offset} of file ${detail.selected + 1}'s data was not read`;
            } else {
                showDetail({ start: message.seconds - 0.02, span: 0.06 });
            }
        }
    }

    function goToByte() {
        const file = recording?.files[detail.selected];
        const offset = Number(byId('detail-offset').value);
        if (file === undefined || !Number.isInteger(offset) || offset < 0) {
            return;
        }
        if (file.parts.data === null) {
            clearTimeout(detail.statusTimer);
            byId('detail-status').textContent = `File ${detail.selected + 1} has no data read`;
            return;
        }
        detail.asked = null;
        tapeWorker.postMessage({ kind: 'byte', job: ++detail.job, from: file.parts.data, to: file.end,
            channel: file.channel, offset });
    }

    function wireDetail() {
        const canvas = byId('detail');
        byId('detail-earlier').addEventListener('click', () => moveDetail(-0.25));
        byId('detail-later').addEventListener('click', () => moveDetail(0.25));
        byId('detail-zoom-in').addEventListener('click', () => zoomDetail(0.5));
        byId('detail-zoom-out').addEventListener('click', () => zoomDetail(2));
        byId('detail-whole').addEventListener('click', () => showDetail({ start: 0, span: recording.duration }));
        byId('detail-go').addEventListener('click', goToByte);
        byId('detail-offset').addEventListener('keydown', (event) => {
            if (event.key === 'Enter') {
                goToByte();
            }
        });
        canvas.addEventListener('keydown', (event) => {
            if (detail.view === null) {
                return;
            }
            const step = event.shiftKey ? 0.5 : 0.1;
            const keys = {
                ArrowLeft: () => moveDetail(-step),
                ArrowRight: () => moveDetail(step),
                PageUp: () => moveDetail(-1),
                PageDown: () => moveDetail(1),
                '+': () => zoomDetail(0.5),
                '=': () => zoomDetail(0.5),
                ArrowUp: () => zoomDetail(0.5),
                '-': () => zoomDetail(2),
                ArrowDown: () => zoomDetail(2),
                Home: () => showDetail({ start: 0, span: detail.view.span }),
                End: () => showDetail({ start: recording.duration, span: detail.view.span }),
            };
            if (keys[event.key] !== undefined && !event.ctrlKey && !event.metaKey && !event.altKey) {
                event.preventDefault();
                keys[event.key]();
            }
        });
        let drag = null;
        canvas.addEventListener('pointerdown', (event) => {
            if (detail.view !== null) {
                drag = { x: event.clientX, start: detail.view.start };
                canvas.setPointerCapture(event.pointerId);
            }
        });
        canvas.addEventListener('pointermove', (event) => {
            if (drag !== null) {
                const start = drag.start - ((event.clientX - drag.x) / canvas.clientWidth) * detail.view.span;
                detail.view = KelmDetailView.clampView({ start, span: detail.view.span }, recording.duration);
                askWindow();
                scheduleDetail();
            }
        });
        const endDrag = () => {
            drag = null;
        };
        canvas.addEventListener('pointerup', endDrag);
        canvas.addEventListener('pointercancel', endDrag);
        canvas.addEventListener('wheel', (event) => {
            if (detail.view === null) {
                return;
            }
            event.preventDefault();
            const at = detail.view.start + (event.offsetX / canvas.clientWidth) * detail.view.span;
            detail.view = KelmDetailView.zoomView(detail.view, Math.exp(event.deltaY * 0.002), at, recording.duration);
            askWindow();
            scheduleDetail();
        }, { passive: false });
        new ResizeObserver(scheduleDetail).observe(canvas);
        // A click on the overview brings the detail view there: to a fault
        // when one is marked within a few pixels.
        const overview = byId('overview');
        overview.addEventListener('click', (event) => {
            if (recording === null || detail.view === null) {
                return;
            }
            const perPixel = recording.duration / overview.clientWidth;
            const at = event.offsetX * perPixel;
            const near = KelmDetailView.faultsInView(recording.files, { start: at - 4 * perPixel, span: 8 * perPixel });
            if (near.length > 0) {
                selectFile(near[0].file);
                showDetail({ start: near[0].seconds - 0.02, span: 0.04 });
                return;
            }
            const span = Math.min(detail.view.span, 10);
            showDetail({ start: at - span / 2, span });
        });
        const legend = byId('detail-legend');
        const keys = [...KelmDetailView.kinds, { label: 'where a file went wrong', colour: KelmDetailView.faultColour }];
        for (const key of keys) {
            const item = element('li', key.label);
            item.prepend(colourSwatch(key.colour));
            legend.append(item);
        }
    }

    // Every image found, in one zip named after the recording, each under
    // the name kelmtape load gives its file.
    function downloadAll() {
        const entries = {};
        for (const file of recording.files.filter((f) => f.fileName !== '')) {
            entries[file.fileName] = file.output;
        }
        const dot = recording.name.lastIndexOf('.');
        const stem = dot > 0 ? recording.name.slice(0, dot) : recording.name;
        saveFile(fflate.zipSync(entries, { level: 9 }), `${stem}.zip`, 'application/zip');
    }

    // Decodes the recording with the browser's own audio decoder, then hands
    // the samples to the worker, which finds the files on it.
    async function readRecording(name, bytes) {
        byId('recording').hidden = false;
        byId('recording-heading').textContent = name;
        byId('recording-files').replaceChildren();
        byId('recording-message').hidden = true;
        byId('overview-part').hidden = true;
        byId('download-all').hidden = true;
        recording = null;
        resetDetail();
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
        recording = { name, rate: audio.sampleRate, duration: audio.duration, level: null, files: [] };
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
            if (message.kind === 'level') {
                recording.level = message.level;
                byId('overview-part').hidden = false;
                drawRecording();
                showDetail({ start: 0, span: recording.duration });
            } else if (message.kind === 'progress') {
                progress.value = message.seconds;
                status.textContent = `${Math.floor(message.seconds)} of ${Math.ceil(audio.duration)} s read, ${found} found`;
            } else if (message.kind === 'file') {
                ++found;
                recording.files.push(message.file);
                showRecordingFile(message.file);
                drawRecording();
                scheduleDetail();
            } else if (message.kind === 'window' || message.kind === 'byte') {
                detailMessage(message);
            } else {
                progress.value = progress.max;
                status.textContent = `${found} ${found === 1 ? 'file' : 'files'} found`;
                byId('download-all').hidden = found === 0;
                byId('download-all').textContent = `Download all (${found} ${found === 1 ? 'image' : 'images'}, zip)`;
                if (found === 0) {
                    byId('recording-message').textContent = kelm.noProgramMessage(name).trimEnd();
                    byId('recording-message').hidden = false;
                }
                finished();
            }
        };
        tapeWorker.postMessage({ kind: 'read', rate: audio.sampleRate, channels }, channels.map((c) => c.buffer));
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
        wireChooser('listing-file', 'listing-drop', (name, bytes) => convertListing(name, bytes));
        wireChooser('image-file', 'image-drop', listImage);
        wireChooser('recording-file', 'recording-drop', readRecording, 'recording-heading');
        byId('tape-save').addEventListener('click', saveTape);
        byId('tape-play').addEventListener('click', playShown);
        byId('records-table').addEventListener('keydown', moveInRecords);
        byId('download-all').addEventListener('click', downloadAll);
        KelmPlayer.wire();
        wireDetail();
        new ResizeObserver(drawRecording).observe(byId('overview'));
        for (const input of document.querySelectorAll('input[type=file]')) {
            input.disabled = false;
        }
        byId('result-heading').tabIndex = -1;
        wireEditor();
        byId('loading').textContent = 'Ready: choose a file.';
        document.body.dataset.ready = 'true';
    }

    createKelmtok().then(start, (error) => {
        byId('loading').textContent = `The converter could not be loaded: ${error}`;
    });
})();
