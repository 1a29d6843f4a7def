# Run inside Blender (blender -b --python blender_reexport.py -- IN.gltf OUT_STEM ["R G B"]):
# imports a glTF the mod tool exported and exports it again as a mod maker
# would, in the three glTF forms with +Y Up on, and as GLB with +Y Up off
# (the usual mistake), beside OUT_STEM. With a colour (0..255 each) every
# image is painted that colour first, keeping its alpha, as a mod maker
# repaints the texture in Blender before saving.
import sys, bpy
import numpy
# Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool
args = sys.argv[sys.argv.index("--") + 1:]
source, stem = args[0], args[1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=source)
if len(args) > 2:
    r, g, b = (float(v) / 255.0 for v in args[2].split())
    for image in bpy.data.images:
        pixels = list(image.pixels)
        for i in range(0, len(pixels), 4):
            pixels[i:i + 3] = (r, g, b)
        image.pixels[:] = pixels
        image.update()
common = dict(export_apply=True, export_texcoords=True, export_normals=True, export_skins=True,
              export_animations=False, export_morph=True)
bpy.ops.export_scene.gltf(filepath=stem + ".glb", export_format="GLB", export_yup=True, **common)
bpy.ops.export_scene.gltf(filepath=stem + "_separate.gltf", export_format="GLTF_SEPARATE", export_yup=True, **common)
bpy.ops.export_scene.gltf(filepath=stem + "_embedded.gltf", export_format="GLTF_EMBEDDED", export_yup=True, **common)
bpy.ops.export_scene.gltf(filepath=stem + "_zup.glb", export_format="GLB", export_yup=False, **common)
