#!/bin/sh
# Writes the Media Foundation test movies with ffmpeg into the folder $1:
# Motion JPEG pictures with 16-bit PCM sound (the codecs GStreamer's base and
# good plugins decode under Wine), ffmpeg's own decode of their pictures as
# raw 4:2:0 planes, the PCM that went in, and a movie in a codec those
# plugins lack. The pictures are encoded first and the sound muxed beside
# them whole (ffmpeg stops a stream early when another's frame count ends the
# output). ffmpeg's mp4 muxer takes no PCM, so the .mp4 is written in the
# QuickTime layout, which the same demultiplexer reads.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
ff="ffmpeg -v error -y -nostdin"
# 0.4 s of a different tone on each channel.
$ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=0.4" -f s16le -c:a pcm_s16le tone.pcm
$ff -f lavfi -i "testsrc2=size=64x48:rate=25,format=rgb24" -frames:v 10 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p clip_pictures.mov
$ff -i clip_pictures.mov -f s16le -ar 44100 -ac 2 -i tone.pcm -c:v copy -c:a pcm_s16le Clip.MOV
$ff -f lavfi -i "testsrc2=size=719x479:rate=25,format=rgb24" -frames:v 5 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p odd_pictures.mov
$ff -i odd_pictures.mov -f s16le -ar 44100 -ac 2 -t 0.2 -i tone.pcm -c:v copy -c:a pcm_s16le -f mov odd.mp4
$ff -i Clip.MOV -f rawvideo -pix_fmt yuvj420p Clip.yuv
$ff -i odd.mp4 -f rawvideo -pix_fmt yuvj420p odd.yuv
$ff -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -c:v ffv1 lossless.mov
rm -f clip_pictures.mov odd_pictures.mov
touch done
