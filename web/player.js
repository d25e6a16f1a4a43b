// Plays an image's tape audio into the machine through Web Audio: the
// samples kelmtape save writes, rendered in the tape worker (so the page
// never waits for them), played from the start at each Play, with a volume
// control, the time played and left, and Stop. One player serves the page:
// it moves beside the Play button that was pressed.
import { byId, clock } from './page_helpers.js';

const shownTime = (seconds) => clock(Math.max(seconds, 0), false);

const player = {
    worker: null,
    jobs: 0,            // render jobs asked of the worker
    loads: 0,           // images loaded; the latest one is played
    context: null,      // the AudioContext, made at the first Play
    gain: null,
    source: null,       // what plays now, or null
    startedAt: 0,       // the context's time when it started
    buffer: null,       // the loaded image's samples, as an AudioBuffer
    rendered: null,     // {rate, samples} for the loaded image
    name: '',
    timer: 0,
    home: null,         // where the panel stands in the page when it serves no image
};

function showTime() {
    const duration = player.rendered === null ? 0 : player.rendered.samples.length / player.rendered.rate;
    const played = player.source === null ? 0 : Math.min(player.context.currentTime - player.startedAt, duration);
    byId('player-time').textContent = `${shownTime(played)} played, ${shownTime(duration - played)} left`;
    const progress = byId('player-progress');
    progress.max = duration || 1;
    progress.value = played;
}

function setState(playing, status) {
    byId('player-play').textContent = playing ? 'Play again from the start' : 'Play';
    byId('player-stop').disabled = !playing;
    byId('player-status').textContent = status;
    clearInterval(player.timer);
    if (playing) {
        player.timer = setInterval(showTime, 250);
    }
    showTime();
}

function stop(status) {
    if (player.source !== null) {
        const source = player.source;
        player.source = null;
        source.onended = null;
        source.stop();
        source.disconnect();
    }
    setState(false, status);
}

// Made in the click that plays: a browser lets audio start only there.
function ensureContext() {
    if (player.context === null) {
        const AudioContextKind = window.AudioContext || window.webkitAudioContext;
        try {
            // At the tape audio's own rate, so that nothing is resampled here.
            player.context = new AudioContextKind({ sampleRate: 44100 });
        } catch (error) {
            player.context = new AudioContextKind();
        }
        player.gain = player.context.createGain();
        player.gain.gain.value = Number(byId('player-volume').value);
        player.gain.connect(player.context.destination);
    }
    if (player.context.state === 'suspended') {
        player.context.resume();
    }
}

function startPlaying() {
    stop('');
    if (player.rendered === null) {
        return;
    }
    ensureContext();
    if (player.buffer === null) {
        const { rate, samples } = player.rendered;
        player.buffer = player.context.createBuffer(1, samples.length, rate);
        player.buffer.copyToChannel(samples, 0);
    }
    const source = player.context.createBufferSource();
    source.buffer = player.buffer;
    source.connect(player.gain);
    source.onended = () => {
        if (player.source === source) {
            player.source = null;
            setState(false, `${player.name} played to its end`);
        }
    };
    player.source = source;
    player.startedAt = player.context.currentTime;
    source.start();
    setState(true, `playing ${player.name}`);
}

export function render(image, name) {
    if (player.worker === null) {
        player.worker = new Worker('tape_worker.js');
    }
    const job = ++player.jobs;
    return new Promise((resolve) => {
        const answer = (event) => {
            if (event.data.kind === 'rendered' && event.data.job === job) {
                player.worker.removeEventListener('message', answer);
                resolve(event.data);
            }
        };
        player.worker.addEventListener('message', answer);
        player.worker.postMessage({ kind: 'render', job, image, name });
    });
}

// Loads the image into the player beside the element after, and plays
// it once its audio is rendered. Returns the render's outcome.
export async function play(image, name, after) {
    stop('');
    ensureContext();
    const panel = byId('player');
    after.after(panel);
    panel.hidden = false;
    player.rendered = null;
    player.buffer = null;
    player.name = name;
    byId('player-name').textContent = name;
    byId('player-play').disabled = true;
    byId('player-status').textContent = `making the tape audio of ${name}…`;
    byId('player-message').hidden = true;
    const load = ++player.loads;
    const rendered = await render(image, name);
    if (load !== player.loads) {
        return rendered;  // another image was loaded meanwhile
    }
    if (!rendered.ok) {
        byId('player-message').textContent = rendered.message.trimEnd();
        byId('player-message').hidden = false;
        byId('player-status').textContent = '';
        return rendered;
    }
    player.rendered = rendered;
    byId('player-play').disabled = false;
    startPlaying();
    return rendered;
}

// Another image is on show, or another recording's files: the player lets
// go of the one it holds (stops it, drops its audio, and a render still
// under way for it), goes back to its own place (the list it stood in may
// be emptied) and hides until Play is pressed beside an image again.
export function forget() {
    stop('');
    ++player.loads;
    player.rendered = null;
    player.buffer = null;
    player.name = '';
    byId('player-name').textContent = '';
    byId('player-play').disabled = true;
    byId('player-message').hidden = true;
    const panel = byId('player');
    player.home.after(panel);
    panel.hidden = true;
}

export function wirePlayer() {
    player.home = document.createComment('the player');
    byId('player').before(player.home);
    byId('player-play').addEventListener('click', startPlaying);
    byId('player-stop').addEventListener('click', () => stop(`stopped ${player.name}`));
    byId('player-volume').addEventListener('input', (event) => {
        if (player.gain !== null) {
            player.gain.gain.value = Number(event.target.value);
        }
        byId('player-volume-shown').textContent = `${Math.round(100 * Number(event.target.value))} %`;
    });
}
