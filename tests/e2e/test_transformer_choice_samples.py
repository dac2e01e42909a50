"""The transformer the dialogue chooses for each shared sample, with the
reason it tells, checked as test_transformer_choice.py checks its fixtures."""
import os
import sys

import sarvin_run
from test_transformer_choice import LINE_RULE, ChoiceCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import shared_samples  # noqa: E402

# Per shared sample: the reason told, or LINE_RULE.
SAMPLES = {
    "assimp_PinkEggFromLW.dxf": "in un'altra forma (\"13\" alla riga 31)",
    "assimp_issue_2229.dxf": "entita' VIEWPORT",
    "assimp_lineTest.dxf": "in un'altra forma (\"10\" alla riga 115)",
    "assimp_wuson.dxf": "entita' INSERT",
    "dxfparser_api-cw750-details.dxf": "entita' LWPOLYLINE",
    "dxfparser_polylines.dxf": "in un'altra forma (\"10\" alla riga 23)",
    "ezdxf_3dface.dxf": "entita' TEXT",
    "ezdxf_AC1003_LINE_Example.dxf": "punti 2-D o gruppi di coordinate incompleti",
    "ezdxf_Leica_Disto_S910.dxf": "in un'altra forma (\"10\" alla riga 395)",
    "ezdxf_Minimal_DXF_AC1021.dxf": "la sezione OBJECTS dopo ENTITIES",
    "ezdxf_POLI-ALL210_12.DXF": "spessore (codice 39, riga 975)",
    "ezdxf_R12_with_trash_beyond_EOF.dxf": "entita' CIRCLE",
    "ezdxf_cc_dxflib.dxf": "la sezione OBJECTS dopo ENTITIES",
    "ezdxf_empty_handles.dxf": "in un'altra forma (\"10\" alla riga 51)",
    "ezdxf_insert_bricscad_level_1.dxf": "entita' INSERT",
    "ezdxf_small_r13.dxf": "polilinee 2-D (POLYLINE alla riga 1439",
    "ixmilia_t.r12.dxf": LINE_RULE,
    "ixmilia_t.r2013.dxf": "la sezione OBJECTS dopo ENTITIES",
    "ixmilia_t.r9.dxf": "punti 2-D o gruppi di coordinate incompleti (codice 10 alla riga 545",
    "netdxf_sample.dxf": "entita' ARC",
    "npmdxf_Ceco.NET-Architecture-Tm-53.dxf": "entita' ARC",
    "npmdxf_floorplan.dxf": "entita' TEXT",
    "npmdxf_issue42.dxf": "entita' ARC",
    "npmdxf_issue53.dxf": "entita' SPLINE",
    "npmdxf_lines.dxf": "punti 2-D o gruppi di coordinate incompleti (codice 10 alla riga 2665",
    "npmdxf_openscad_export.dxf": "punti 2-D o gruppi di coordinate incompleti",
    "npmdxf_points.dxf": "punti 2-D o gruppi di coordinate incompleti (codice 10 alla riga 2663",
    "npmdxf_polyfacemesh.dxf": "la sezione OBJECTS dopo ENTITIES",
    "npmdxf_supported_entities.dxf": "entita' LWPOLYLINE",
    "npmdxf_threeDFaces.dxf": "in un'altra forma (\"10\" alla riga 9)",
}




class SamplesChoice(ChoiceCase):

    def test_samples(self):
        folder = shared_samples.folder()
        if not os.path.isdir(folder):
            self.fail("no DXF samples at " + folder)
        present = sorted(name for name in os.listdir(folder) if name.lower().endswith(".dxf"))
        self.assertEqual(present, sorted(SAMPLES))
        for name in present:
            with self.subTest(sample=name):
                self.check(os.path.abspath(os.path.join(folder, name)), SAMPLES[name])


if __name__ == "__main__":
    shared_samples.skip_when_missing()
    sarvin_run.main()
