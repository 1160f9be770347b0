#!/usr/bin/env python3
"""Writes the placeholder firmware images for the simulated devices into resources/firmware/.

The images are not firmware: every one carries the marker PLEXO-PLACEHOLDER-FW (raw images after an 8-byte
vector table, archives in their comment and in every entry), and the application refuses to hand a marked image
to an update engine unless placeholders were allowed, which only the test programs do. The output is the same
on every run.

Usage: make-placeholder-firmware.py [output folder]
"""

import io
import os
import struct
import sys
import zipfile

MARKER = b"PLEXO-PLACEHOLDER-FW"
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "firmware")

RAW = [
    "Embrelo_v1.2.1.bin", "Embrelo_v1.0.5.bin", "Cardino v2.3.6.bin", "Halvex v1.1.0.bin", "Halvex v1.0.0.bin",
    "OrlaBasso_v1_1_0_bin", "Cardova_v1.0.9.bin", "VISKOLITEII v1.1.9.bin", "VISKO_Stilo v2.1.2.bin",
    "VISKO_Stilo v2.0.4.bin", "OrlaTenor_v1.0.8.bin", "OrlaAlto_v1.0.9.bin", "Application-Tolva_v1.1.8.bin",
    "Farovin_v1.1.4.bin", "Application-ProvaCase_v1.0.2.bin",
]
# Product 26's update-mode image and the two RAM programs have sizes the engines rely on.
SIZED = {"VISKO_Stilo_update_mode.bin": 36592, "ram_program_1.bin": 76, "ram_program_2.bin": 9872}

NORDIC_026 = ["wexo2.5_nordic_tx_0.26_a0a1f06.hex", "wexo2.5_nordic_rx_0.26_a0a1f06.hex"]


def nordic(v):
    return ["wexo2.5_nordic_tx_%s.hex" % v, "wexo2.5_nordic_rx_%s.hex" % v]


ARCHIVES = {
    "Wexo2_2.50_ee7582e.zip": NORDIC_026 + ["LundaTx.spihex", "LundaRx.spihex", "wexo2_rx_2.50_ee7582e_ota.bin",
                                            "wexo2_tx_2.50_ee7582e_ota.bin"],
    "Wexo25_2.50_ee7582e.zip": NORDIC_026 + ["wexo25_rx_2.50_ee7582e_ota.bin", "wexo25_tx_2.50_ee7582e_ota.bin"],
    "Wexo2_1.93.zip": ["PemsaFp-no-nrf_v0020.spihex", "PemsaFp_v0020_NvsSector_default_and_asrc.hex",
                       "PemsaPp-no-nrf_v0020.spihex", "PemsaPp_v0020_NvsSector_default_and_biquad_coeffs_enabled.hex",
                       "nRF52Fp_v0020.hex", "nRF52Pp_v0020.hex", "wexo2_rx_1.93_ota.bin", "wexo2_tx_1.93_ota.bin"],
    "Mirvex_1.47_ee7582e.zip": NORDIC_026 + ["mirvex_rx_1.47_ee7582e_ota.bin", "mirvex_tx_1.47_ee7582e_ota.bin"],
    "Prova_1.31_e6ded5b.zip": nordic("0.25") + ["prova_rx_1.31_e6ded5b_ota.bin", "prova_tx_1.31_e6ded5b_ota.bin"],
    "Wexo3_0.23_ae4d845.zip": nordic("0.24") + ["wexo3_rx_0.23_ae4d845_ota.bin", "wexo3_tx_0.23_ae4d845_ota.bin"],
    "Quizo_1.05_2d5cf2a.zip": nordic("0.25") + ["quizo_tx_1.05_2d5cf2a_ota.bin"],
}


def raw_image(name, size):
    """A vector table (stack top, reset handler), the marker, the name, then a byte pattern."""
    head = struct.pack("<II", 0x20001000, 0x00000101) + MARKER + name.encode() + b"\0"
    body = bytes((i * 7 + len(name)) & 0xFF for i in range(max(0, size - len(head))))
    return (head + body)[:size] if size >= len(head) else head[:8] + MARKER[: size - 8]


def intel_hex(name):
    data = MARKER + b" " + name.encode()
    lines = []
    for off in range(0, len(data), 16):
        chunk = data[off:off + 16]
        rec = bytes([len(chunk), off >> 8, off & 0xFF, 0]) + chunk
        lines.append(":" + rec.hex().upper() + "%02X" % ((-sum(rec)) & 0xFF))
    lines.append(":00000001FF")
    return ("\n".join(lines) + "\n").encode()


def archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = MARKER
        for e in entries:
            info = zipfile.ZipInfo(e, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, intel_hex(e) if e.endswith("hex") else raw_image(e, 2048))
    return buf.getvalue()


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in RAW:
        open(os.path.join(OUT, n), "wb").write(raw_image(n, 4096))
    for n, size in SIZED.items():
        open(os.path.join(OUT, n), "wb").write(raw_image(n, size))
    for n, entries in ARCHIVES.items():
        open(os.path.join(OUT, n), "wb").write(archive(entries))


if __name__ == "__main__":
    main()
