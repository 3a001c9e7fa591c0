create table so_cai (
    id integer,
    nam integer not null,
    thang integer not null
) partition by list (thang);
create table so_cai_1 partition of so_cai for values in (1);
create table so_cai_2024 partition of so_cai default;
create table nhat_ky (id integer, ngay date not null) partition by range (ngay);
create table nhat_ky_2024 partition of nhat_ky for values from ('2024-01-01') to ('2025-01-01');
