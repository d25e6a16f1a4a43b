// The page's recording from a sound input, on the audio thread: the input's
// samples gathered into stretches of a tenth of a second or so and sent to
// the page (which hands them to the tape worker), with where the audio
// thread skipped (a gap in the input: the frames it counts jump).
'use strict';

// Frames a stretch holds: 0.085 s at 48 kHz.
const stretchFrames = 4096;

class TapeCapture extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.channelCount = options.processorOptions.channelCount;
        this.stretch = null;
        this.filled = 0;
        this.nextFrame = null;  // the frame the next quantum should start at
        this.stopped = false;
        this.port.onmessage = () => {
            this.send();
            this.port.postMessage({ end: true });
            this.stopped = true;
        };
    }

    send() {
        if (this.filled > 0) {
            const channels = this.stretch.map((samples) => samples.slice(0, this.filled));
            this.port.postMessage({ channels }, channels.map((samples) => samples.buffer));
        }
        this.filled = 0;
    }

    process(inputs) {
        if (this.stopped) {
            return false;
        }
        const input = inputs[0];
        if (input.length === 0) {
            return true;  // nothing connected yet
        }
        const frames = input[0].length;
        if (this.nextFrame !== null && currentFrame !== this.nextFrame) {
            this.port.postMessage({ gap: this.nextFrame / sampleRate });
        }
        this.nextFrame = currentFrame + frames;
        if (this.stretch === null) {
            this.stretch = Array.from({ length: this.channelCount }, () => new Float32Array(stretchFrames));
        }
        for (let channel = 0; channel < this.channelCount; ++channel) {
            // A mono input feeds every channel asked for.
            this.stretch[channel].set(input[Math.min(channel, input.length - 1)], this.filled);
        }
        this.filled += frames;
        if (this.filled + frames > stretchFrames) {
            this.send();
        }
        return true;
    }
}

registerProcessor('tape-capture', TapeCapture);
