create table public.hang (id integer primary key, ten text, nhom text);
create table public.ban (hang_id integer, so_luong integer);
-- ten and nhom are not grouped: the view relies on the key of hang
create view public.ban_theo_hang as
    select h.id, h.ten, h.nhom, sum(b.so_luong) as tong
    from public.hang h join public.ban b on b.hang_id = h.id group by h.id;
