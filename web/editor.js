// The editor: a program typed or pasted, converted after a short pause in
// typing and shown under "Result", as kelmtok converts a file of that name.
// Its text and the program name are kept in the browser's local storage for
// the next visit.
import { byId, nameStem, offerDownload } from './page_helpers.js';
import { convertListing, programEnd } from './image_view.js';
import { showFindings } from './findings_view.js';

const editorKey = 'kelmtok.editor';
const editorPause = 400;  // milliseconds

let kelm = null;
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
    showFindings(kelm.check(editorBytes('\n'), name));
    if (converted.ok) {
        status.textContent = `${kelm.imageName(name)}: ${view.records.length} lines, ` +
            `${view.size} bytes, ${programEnd(view).room} bytes left below 0xFFFF.`;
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
    byId('program-name').value = nameStem(file.name);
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

// Brings back the text kept, converts it, and lets the editor be used.
export function wireEditor(boundKelm) {
    kelm = boundKelm;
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
