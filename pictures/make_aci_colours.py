"""Writes aci_colours.inc: the 256 colours of the AutoCAD Colour Index as
0xRRGGBB, from ezdxf's table of them (index 0 and 7 as the table has them;
the picture writer draws 7 black on its white page).

    /usr/bin/python3 pictures/make_aci_colours.py > pictures/aci_colours.inc
"""
import ezdxf.colors

values = [ezdxf.colors.DXF_DEFAULT_COLORS[i] for i in range(256)]
print("// Written by make_aci_colours.py: the colours of ACI 0 to 255 as 0xRRGGBB.")
for row in range(0, 256, 8):
    print("    " + ", ".join("0x%06X" % v for v in values[row:row + 8]) + ",")
