-- Labels in another order and one the master no longer has (no row holds it).
create type public.trang_thai as enum ('moi', 'huy', 'da_ghi_so', 'cu');
create table public.chung_tu (
    id integer primary key,
    trang_thai public.trang_thai not null default 'moi',
    ghi_chu text
);
create view public.v_chung_tu_moi as select id, ghi_chu from public.chung_tu where trang_thai = 'moi';
create index chung_tu_trang_thai_idx on public.chung_tu (trang_thai);
insert into public.chung_tu values (1, 'moi', 'Phiếu thu'), (2, 'da_ghi_so', null), (3, 'huy', 'Sai số tiền');
