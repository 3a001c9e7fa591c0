create schema ban_hang;
create table khach_hang (ma text primary key);
create table ban_hang.don_hang (
    id bigint not null,
    ngay date not null,
    ma_kh text references khach_hang (ma),
    vung text not null,
    so_luong integer default 1 check (so_luong > 0),
    primary key (id, ngay, vung)
) partition by range (ngay);
create index don_hang_kh on ban_hang.don_hang (ma_kh);
create table ban_hang.don_hang_2024 partition of ban_hang.don_hang
    for values from ('2024-01-01') to ('2025-01-01') partition by list (vung);
create table ban_hang.don_hang_2024_bac partition of ban_hang.don_hang_2024 for values in ('bac', 'BAC');
create table ban_hang.don_hang_2024_khac partition of ban_hang.don_hang_2024 default;
create table ban_hang.don_hang_cu partition of ban_hang.don_hang for values from (minvalue) to ('2024-01-01');
-- A partition's own default and NOT NULL beyond its parent's.
alter table ban_hang.don_hang_cu alter so_luong set default 0;
alter table ban_hang.don_hang_cu alter ma_kh set not null;
create table ban_hang.don_hang_bam (id integer, k integer) partition by hash (id);
create table ban_hang.don_hang_bam_0 partition of ban_hang.don_hang_bam for values with (modulus 2, remainder 0);
create table ban_hang.don_hang_bam_1 partition of ban_hang.don_hang_bam for values with (modulus 2, remainder 1);
create table ban_hang.mau_don (id integer, tao_luc timestamp default current_timestamp);
create table ban_hang.ghi_chu (noi_dung text) inherits (ban_hang.mau_don);
