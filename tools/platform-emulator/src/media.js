'use strict';
// Test video made with ffmpeg: one HLS rendition per quality and an mp4 file,
// all in the git-ignored state folder. Generation is skipped when the files
// of the same recipe are already there.
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const config = require('./config');

const HLS_QUALITIES = [360, 720, 1080];
const MP4_QUALITIES = [480];
const SEGMENT_SECONDS = 4;
const DURATION_SECONDS = 20;
const SIZES = { 360: [640, 360], 480: [854, 480], 720: [1280, 720], 1080: [1920, 1080] };
const BITRATES = { 360: 400, 480: 700, 720: 1200, 1080: 2500 };
const RECIPE = `v2 ${HLS_QUALITIES.join(',')} ${MP4_QUALITIES.join(',')} ${SEGMENT_SECONDS}s ${DURATION_SECONDS}s`;

function ffmpegBinary() {
  return process.env.FFMPEG || 'ffmpeg';
}

function run(args) {
  return new Promise((resolve, reject) => {
    const p = spawn(ffmpegBinary(), args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    p.stderr.on('data', (d) => { err = (err + d).slice(-4000); });
    p.on('error', reject);
    p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg exited with ${code}: ${err}`))));
  });
}

function sourceArgs(q) {
  const [w, h] = SIZES[q];
  return [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=${w}x${h}:rate=25:duration=${DURATION_SECONDS}`,
    '-f', 'lavfi', '-i', `sine=frequency=${300 + q / 4}:beep_factor=4:sample_rate=48000:duration=${DURATION_SECONDS}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-profile:v', 'main', '-pix_fmt', 'yuv420p',
    '-b:v', `${BITRATES[q]}k`, '-maxrate', `${BITRATES[q]}k`, '-bufsize', `${BITRATES[q] * 2}k`,
    '-force_key_frames', `expr:gte(t,n_forced*${SEGMENT_SECONDS})`, '-sc_threshold', '0',
    '-c:a', 'aac', '-b:a', '96k', '-ac', '2',
  ];
}

function mediaReady(dir = config.MEDIA_DIR) {
  try {
    return fs.readFileSync(path.join(dir, 'recipe.txt'), 'utf8') === RECIPE;
  } catch {
    return false;
  }
}

async function ensureMedia(dir = config.MEDIA_DIR, log = () => {}) {
  if (mediaReady(dir)) return { dir, made: false };
  log(`generating test video in ${dir} ...`);
  fs.rmSync(dir, { recursive: true, force: true });
  const jobs = [];
  for (const q of HLS_QUALITIES) {
    const out = path.join(dir, 'hls', String(q));
    fs.mkdirSync(out, { recursive: true });
    jobs.push(run([...sourceArgs(q), '-f', 'hls', '-hls_time', String(SEGMENT_SECONDS), '-hls_playlist_type', 'vod',
      '-hls_segment_filename', path.join(out, 'seg_%03d.ts'), path.join(out, 'index.m3u8')]));
  }
  for (const q of MP4_QUALITIES) {
    const out = path.join(dir, 'mp4');
    fs.mkdirSync(out, { recursive: true });
    jobs.push(run([...sourceArgs(q), '-movflags', '+faststart', path.join(out, `${q}.mp4`)]));
  }
  await Promise.all(jobs);
  fs.writeFileSync(path.join(dir, 'recipe.txt'), RECIPE);
  return { dir, made: true };
}

// Maps any requested quality to the rendition that exists.
function renditionFor(quality) {
  const q = Number(quality) || 0;
  if (q <= 480) return 360;
  if (q <= 720) return 720;
  return 1080;
}

module.exports = { ensureMedia, mediaReady, renditionFor, HLS_QUALITIES, MP4_QUALITIES, SEGMENT_SECONDS, DURATION_SECONDS };

if (require.main === module) {
  const t = Date.now();
  ensureMedia(config.MEDIA_DIR, console.log).then((r) => {
    console.log(`${r.made ? 'made' : 'kept'} test video in ${r.dir} (${Date.now() - t} ms)`);
  }, (e) => { console.error(e.message); process.exit(1); });
}
