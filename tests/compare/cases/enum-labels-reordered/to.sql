create type public.trang_thai as enum ('moi', 'da_ghi_so', 'huy');
create table public.chung_tu (
    id integer primary key,
    trang_thai public.trang_thai not null default 'moi',
    ghi_chu text
);
create view public.v_chung_tu_moi as select id, ghi_chu from public.chung_tu where trang_thai = 'moi';
create index chung_tu_trang_thai_idx on public.chung_tu (trang_thai);
