"""Regulations of the shapes the samples lack, one element per line."""

PURE_AMENDMENT = """PERATURAN PEMERINTAH REPUBLIK INDONESIA
NOMOR 7 TAHUN 2022
TENTANG
PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2021 TENTANG PERIZINAN
DENGAN RAHMAT TUHAN YANG MAHA ESA
PRESIDEN REPUBLIK INDONESIA,
Menimbang : bahwa perlu mengubah Peraturan Pemerintah Nomor 5 Tahun 2021 tentang Perizinan;
Mengingat : Undang-Undang Nomor 11 Tahun 2020 tentang Cipta Kerja;
Ditetapkan di Jakarta sebagai pedoman;
MEMUTUSKAN:
Menetapkan : PERATURAN PEMERINTAH TENTANG PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2021 TENTANG PERIZINAN.
Pasal I
Beberapa ketentuan dalam Peraturan Pemerintah Nomor 5 Tahun 2021 tentang Perizinan diubah sebagai berikut:
1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:
Pasal 5
(1) Setiap orang wajib memiliki izin.
2. Di antara Pasal 9 dan Pasal 10 disisipkan 1 (satu) pasal, yakni Pasal 9A sehingga berbunyi sebagai berikut:
Bagian Kedua
Perizinan Daerah
Pasal 9A
Pemerintah daerah menerbitkan izin.
3. Pasal 12 dihapus.
4. Ketentuan Pasal 14 tetap.
Pasal 14
Isi yang tidak berubah.
Pasal II
Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.
Ditetapkan di Jakarta
pada tanggal 3 Maret 2022
PENJELASAN
ATAS
PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 7 TAHUN 2022
I. UMUM
Perizinan perlu disederhanakan.
II. PASAL DEMI PASAL
Pasal I
Angka 1
Pasal 5
Cukup jelas.
Angka 2
Pasal 9A
Yang dimaksud dengan izin daerah adalah izin dari bupati.
Angka 3 Cukup jelas.
Pasal II
Cukup jelas."""

OMNIBUS = """UNDANG-UNDANG REPUBLIK INDONESIA
NOMOR 6 TAHUN 2023
TENTANG
CIPTA KERJA
DENGAN RAHMAT TUHAN YANG MAHA ESA
PRESIDEN REPUBLIK INDONESIA,
MEMUTUSKAN:
Menetapkan : UNDANG-UNDANG TENTANG CIPTA KERJA.
BAB I
KETENTUAN UMUM
Pasal 1
Dalam Undang-Undang ini yang dimaksud dengan perizinan adalah legalitas.
BAB II
PERUBAHAN UNDANG-UNDANG
Pasal 2
Beberapa ketentuan dalam Undang-Undang Nomor 24 Tahun 2004 tentang Lembaga Penjamin Simpanan diubah sebagai berikut:
1. Ketentuan Pasal 7 diubah sehingga berbunyi sebagai berikut:
Pasal 7
(1) Setiap bank wajib menjadi peserta penjamin.
2. Ketentuan Pasal 8 dihapus.
Pasal 3
Undang-Undang ini mulai berlaku pada tanggal diundangkan.
Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini.
Disahkan di Jakarta"""

CIRCULAR_LETTER = """Yth.
1. Para Gubernur;
2. Para Bupati.
SURAT EDARAN MENTERI DALAM NEGERI NOMOR 3 TAHUN 2023 TENTANG PELAYANAN PUBLIK
1. Latar belakang surat ini.
a. pelayanan dasar; dan b. pelayanan tambahan.
2. Maksud surat ini.
1. rincian pertama di dalam maksud.
3. Ruang lingkup.
Demikian surat edaran ini disampaikan.
Ditetapkan di Jakarta
LAMPIRAN
Daftar isian pelayanan."""

DECISION = """KEPUTUSAN MENTERI KESEHATAN REPUBLIK INDONESIA
NOMOR 12 TAHUN 2023
TENTANG
TIM PERCEPATAN
Menimbang : bahwa perlu membentuk tim;
Mengingat : 1. Undang-Undang Nomor 36 Tahun 2009 tentang Kesehatan;
MEMUTUSKAN:
Menetapkan : KEPUTUSAN MENTERI KESEHATAN TENTANG TIM PERCEPATAN.
KESATU : Membentuk Tim Percepatan.
Tim bertugas menyusun rencana.
KEDUA : Tim melapor setiap bulan.
KETIGA : Keputusan ini mulai berlaku pada tanggal ditetapkan.
Ditetapkan di Jakarta
pada tanggal 1 Juni 2023"""

INSTRUCTION = """INSTRUKSI PRESIDEN REPUBLIK INDONESIA
NOMOR 1 TAHUN 2023
TENTANG
PERCEPATAN PEMBANGUNAN
PRESIDEN REPUBLIK INDONESIA, dalam rangka percepatan pembangunan, dengan ini menginstruksikan:
Kepada :
1. Para Menteri;
2. Para Gubernur.
Untuk :
KESATU : Mengambil langkah percepatan.
KEDUA : Melaporkan pelaksanaan.
KETIGA : Melaksanakan Instruksi Presiden ini dengan penuh tanggung jawab.
Dikeluarkan di Jakarta
pada tanggal 2 Januari 2023"""

# An instruction whose declaration line the OCR damaged, with a nested digit list under KEDUA.
DAMAGED_INSTRUCTION = """INSTRUKSI PRESIDEN REPUBLIK INDONESIA
NOMOR 2 TAHUN 2023
TENTANG
PENANGGULANGAN BENCANA
PRESIDEN REPUBLIK INDONESIA, dengan ini mengin5truksikan
Kepada : Para Menteri.
Untuk :
KESATU : Menyiapkan rencana.
KEDUA : Melaksanakan langkah berikut:
1. mendata wilayah;
2. menyiapkan logistik;
3. mengerahkan relawan;
4. melaporkan hasil.
KETIGA : Melaporkan pelaksanaan.
Dikeluarkan di Jakarta
pada tanggal 3 Februari 2023"""

ANNEXED_REGULATION = """PERATURAN MENTERI KESEHATAN REPUBLIK INDONESIA
NOMOR 5 TAHUN 2021
TENTANG
STANDAR PELAYANAN
BAB I
KETENTUAN UMUM
LAMPIRAN I
Pasal 1
Standar tercantum dalam Lampiran yang merupakan bagian tidak terpisahkan.
Ditetapkan di Jakarta
pada tanggal 4 April 2021
LAMPIRAN I
PERATURAN MENTERI KESEHATAN NOMOR 5 TAHUN 2021
Pasal 1 Anggaran Dasar
Standar pelayanan dasar.
PENJELASAN
LAMPIRAN II
Formulir permohonan."""
