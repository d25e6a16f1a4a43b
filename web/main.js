// The page: reads the chosen or dropped file, or the program in the editor,
// runs the toolkit's conversion or listing on it in the WebAssembly module
// (kelm_api.js), and shows the result, the image's insides, the downloads and
// the player; reads recordings in the tape worker and shows what it found. No
// conversion, listing or tape rule lives here or in the modules it wires: the
// module decides, they lay it out. kelmtok.js, kelm_api.js and fflate.js are
// plain scripts loaded before it (the tape worker and Node load the first
// two as well).
import { byId } from './page_helpers.js';
import { wireEditor } from './editor.js';
import { convertListing, listImage, wireImageView } from './image_view.js';
import { wirePlayer } from './player.js';
import { readRecording, wireRecordingView } from './recording_view.js';
import { detailView, wireDetailView } from './detail_view.js';
import { openDisk, wireDiskView } from './disk_view.js';
import { wireLiveRecording } from './live_recording.js';

const { createKelmtok, KelmApi } = globalThis;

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
    const kelm = KelmApi.bind(module);
    wireChooser('listing-file', 'listing-drop', (name, bytes) => convertListing(name, bytes));
    // A disk dropped where an image goes is opened as a disk all the same.
    const openImage = (name, bytes) => (/\.dsk$/i.test(name) ? openDisk(name, bytes) : listImage(name, bytes));
    wireChooser('image-file', 'image-drop', openImage);
    wireChooser('disk-file', 'disk-drop', openDisk, 'disk-heading');
    wireChooser('recording-file', 'recording-drop', readRecording, 'recording-heading');
    wireImageView(kelm);
    wireDiskView(kelm);
    wireRecordingView(kelm, detailView);
    wireLiveRecording(kelm);
    wirePlayer();
    wireDetailView();
    for (const input of document.querySelectorAll('input[type=file]')) {
        input.disabled = false;
    }
    wireEditor(kelm);
    byId('loading').textContent = 'Ready: choose a file.';
    document.body.dataset.ready = 'true';
}

createKelmtok().then(start, (error) => {
    byId('loading').textContent = `The converter could not be loaded: ${error}`;
});
