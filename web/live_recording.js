// "Record from the microphone or line-in": the sound input, asked for with
// none of the browser's voice processing (echo cancellation, noise
// suppression and gain control would each change the tape's signal, and
// with them on Chromium hands a reader nothing), runs through an
// AudioWorklet (capture_worklet.js) into the tape worker, kelmtape record's
// decoder, via recording_view.js, which lists each file as it ends. Shown
// as it goes: the input level (with "too quiet" and "clipping", as
// kelmtape record says them), the time, and what is being read (leader,
// the name, the bytes so far), as kelmtape record's live line says it. An audio context plays nothing
// here: where the browser allows, it has no output at all, since one whose
// output stays silent is moved to another device after 30 s, which left a
// gap in the input. Every gap the browser leaves is counted and said.
import { byId, clock } from './page_helpers.js';
import { startLiveRecording } from './recording_view.js';

let kelm = null;
// The recording going on: {stream, context, node, live, gaps, peak}.
let current = null;

// The level is shown anew this often, in seconds.
const levelSeconds = 0.2;

// What the input's peak since the last showing says, and what is being
// read, in kelmtape record's words.
function showLevel(peak, seconds, reading) {
    const level = kelm.inputLevel(peak);
    byId('live-level').value = level.db;
    byId('live-level-text').textContent = level.text;
    byId('live-time').textContent = clock(seconds, true);
    byId('live-reading').textContent = reading;
}

// The frames the browser dropped from the input track before the page got
// them, where it counts them; null where it does not.
function droppedFrames(track) {
    const stats = track.stats;
    if (!stats || typeof stats.totalFrames !== 'number' || typeof stats.deliveredFrames !== 'number') {
        return null;
    }
    return stats.totalFrames - stats.deliveredFrames;
}

// An audio context with no output where the browser makes one, else one
// that plays to the default output (and nothing is connected to it).
function silentContext(rate) {
    const options = rate ? { sampleRate: rate } : {};
    try {
        return new AudioContext({ ...options, sinkId: { type: 'none' } });
    } catch (error) {
        return new AudioContext(options);
    }
}

function say(text) {
    const message = byId('live-message');
    message.textContent = text;
    message.hidden = text === '';
}

async function start() {
    say('');
    let stream;
    try {
        stream = await navigator.mediaDevices.getUserMedia({
            audio: {
                echoCancellation: false, noiseSuppression: false, autoGainControl: false,
                channelCount: { ideal: 2 },
            },
        });
    } catch (error) {
        say(`The sound input could not be opened: ${error.message || error.name}`);
        return;
    }
    const [track] = stream.getAudioTracks();
    const settings = track.getSettings();
    const context = silentContext(settings.sampleRate);
    await context.audioWorklet.addModule('capture_worklet.js');
    const source = context.createMediaStreamSource(stream);
    const channelCount = Math.min(Math.max(settings.channelCount || 1, 1), 2);
    const node = new AudioWorkletNode(context, 'tape-capture', {
        numberOfInputs: 1, numberOfOutputs: 0, channelCount, channelCountMode: 'explicit',
        processorOptions: { channelCount },
    });
    const recordingName = `recording-${new Date().toISOString().slice(0, 19).replaceAll(':', '-')}`;
    let lastShown = -levelSeconds;
    const recording = {
        name: recordingName, stream, context, node, gaps: [], peak: 0, dropped: droppedFrames(track),
        ended: null,
    };
    recording.live = startLiveRecording(recordingName, context.sampleRate, channelCount, (message) => {
        recording.peak = Math.max(recording.peak, message.peak);
        if (message.seconds - lastShown >= levelSeconds) {
            showLevel(recording.peak, message.seconds, message.reading);
            recording.peak = 0;
            lastShown = message.seconds;
        }
        const dropped = droppedFrames(track);
        if (dropped !== null && recording.dropped !== null && dropped > recording.dropped) {
            recording.gaps.push(message.seconds);
        }
        recording.dropped = dropped;
    });
    recording.ended = new Promise((resolve) => {
        node.port.onmessage = (event) => {
            if (event.data.channels) {
                recording.live.add(event.data.channels);
            } else if (event.data.gap !== undefined) {
                recording.gaps.push(event.data.gap);
            } else if (event.data.end) {
                resolve();
            }
        };
    });
    source.connect(node);
    current = recording;
    byId('live-record').hidden = true;
    byId('live-stop').hidden = false;
    byId('live-level-part').hidden = false;
    byId('live-stop').focus();
    document.body.dataset.recording = 'true';  // for whoever waits on it
}

async function stop() {
    const recording = current;
    current = null;
    byId('live-stop').hidden = true;
    recording.node.port.postMessage('stop');
    await recording.ended;
    for (const track of recording.stream.getTracks()) {
        track.stop();
    }
    await recording.context.close();
    await recording.live.stop();
    say(kelm.soundGaps(recording.gaps).trimEnd());
    byId('live-record').hidden = false;
    byId('live-level-part').hidden = true;
    delete document.body.dataset.recording;
    document.body.dataset.recorded = recording.name;
}

export function wireLiveRecording(boundKelm) {
    kelm = boundKelm;
    const button = byId('live-record');
    if (!navigator.mediaDevices?.getUserMedia || typeof AudioWorkletNode === 'undefined') {
        button.disabled = true;
        say('This browser gives the page no sound input.');
        return;
    }
    button.disabled = false;
    button.addEventListener('click', start);
    byId('live-stop').addEventListener('click', stop);
}
