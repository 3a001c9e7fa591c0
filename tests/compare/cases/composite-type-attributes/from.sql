create type public.dia_chi as (
    so_nha varchar(20),
    ghi_chu text,
    tinh_thanh varchar(50)
);
create type public.lien_he as (dien_thoai varchar(15), email text);
create table public.khach_hang (
    id integer primary key,
    ten_kh varchar(200),
    dia_chi public.dia_chi
);
insert into public.khach_hang values
    (1, 'Công ty Bình Minh', row('12A', 'gần chợ', 'Hà Nội')),
    (2, 'Hòa Phát', null),
    (3, 'Cửa hàng An', row(null, null, null));
