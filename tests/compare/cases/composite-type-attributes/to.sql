-- dia_chi: an attribute dropped, one retyped while a column holds the type, one added in the
-- middle; lien_he (no column uses it): one retyped, one added at the end.
create type public.dia_chi as (
    so_nha varchar(50),
    phuong_xa varchar(100),
    tinh_thanh varchar(50)
);
create type public.lien_he as (dien_thoai varchar(20), email text, zalo varchar(20));
create table public.khach_hang (
    id integer primary key,
    ten_kh varchar(200),
    dia_chi public.dia_chi
);
