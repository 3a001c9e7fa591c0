-- A customer database before the name search: no extension.
create table public.khach_hang (
    id integer primary key,
    ma_kh varchar(20) not null,
    ten_kh varchar(200) not null
);
insert into public.khach_hang values (1, 'KH001', 'Công ty TNHH Bình Minh'), (2, 'KH002', 'Cửa hàng Hòa Phát');
