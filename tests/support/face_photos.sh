# The photos composed with ImageMagick from the astronaut portrait python3-skimage ships, for the
# face finder's tests and pictures. Sourced; each function writes one photo.

# A person standing full length in a 12-megapixel photo, the face 4 % of its width:
#   small_face_photo ASTRONAUT OUT.jpg
small_face_photo() {
  convert -size 3000x4000 gradient:'#3a6b35-#8c7a5b' -attenuate 0.3 +noise Uniform \
    \( "$1" -resize 700x700 \) -geometry +1500+1200 -composite -quality 92 "$2"
}

# The photo's pixels stored sideways (RAW.jpg) and the same with EXIF orientation 6, turn
# clockwise to show (OUT.jpg):
#   sideways_photo IN.jpg RAW.jpg OUT.jpg
sideways_photo() {
  convert "$1" -rotate 270 -quality 92 "$2"
  python3 - "$2" "$3" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
tiff = b"II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"
seg = b"Exif\0\0" + tiff
open(sys.argv[2], "wb").write(d[:2] + b"\xff\xe1" + struct.pack(">H", len(seg) + 2) + seg + d[2:])
PY
}

# Two people side by side, the larger on the left:
#   two_faces_photo ASTRONAUT OUT.png
two_faces_photo() {
  convert "$1" \( "$1" -resize 440x440 -gravity north -background '#c8c0b8' -extent 512x512 \) \
    +append "$2"
}
