# Run inside Blender (blender -b --python blender_reshape.py -- IN.gltf OUT.glb HOW [zup]):
# imports a part or level model the mod tool exported, changes its shape as
# a mod maker would in Blender, and saves it as a GLB with +Y Up on (with
# "zup", off: the usual mistake). HOW is one of
#   scale=F       every vertex of the mesh F times as far from the feet
#                 (edit mode's scale about the origin)
#   object=F      the mesh object's own scale set to F, applied on export
#   upper=D       the vertices above half the mesh's height moved D along
#                 Blender's x (the figure's upper half shifted sideways)
#   subdivide=N   every edge cut N times (more vertices, the same outline)
#   none=0        the shape kept
#   images=jpeg   the shape kept, its images written as JPEG (the exporter's
#                 Material > Images set to "JPEG Format")
import sys, bpy, bmesh
import numpy
# Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool
args = sys.argv[sys.argv.index("--") + 1:]
source, target, how = args[0], args[1], args[2]
kind, value = how.split("=")
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=source)
meshes = [o for o in bpy.data.objects if o.type == "MESH"]
image_format = "JPEG" if how == "images=jpeg" else "AUTO"
y_up = not (len(args) > 3 and args[3] == "zup")
for o in meshes:
    if kind in ("images", "none"):
        continue
    if kind == "object":
        o.scale = (float(value),) * 3
        continue
    b = bmesh.new()
    b.from_mesh(o.data)
    if kind == "scale":
        # Shape keys hold whole positions: they scale with the mesh, so the
        # morph targets' offsets grow with it.
        shapes = list(b.verts.layers.shape.values())
        for v in b.verts:
            v.co *= float(value)
            for layer in shapes:
                v[layer] *= float(value)
    elif kind == "upper":
        top = max(v.co.z for v in b.verts)
        low = min(v.co.z for v in b.verts)
        for v in b.verts:
            if v.co.z > (top + low) / 2:
                v.co.x += float(value)
    elif kind == "subdivide":
        bmesh.ops.subdivide_edges(b, edges=b.edges[:], cuts=int(value), use_grid_fill=True)
        bmesh.ops.triangulate(b, faces=b.faces[:])
    else:
        raise SystemExit("unknown change " + how)
    b.to_mesh(o.data)
    b.free()
bpy.ops.export_scene.gltf(filepath=target, export_format="GLB", export_yup=y_up, export_apply=True,
                          export_texcoords=True, export_normals=True, export_skins=True,
                          export_animations=False, export_morph=True,
                          export_image_format=image_format)
